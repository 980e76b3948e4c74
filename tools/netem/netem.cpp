// grindlor-netem: a UDP relay on 127.0.0.1 that misbehaves on purpose, for
// testing online play where the kernel has no network emulation.
//
//     grindlor-netem --listen PORT --to HOST:PORT [--delay MS] [--jitter MS]
//                    [--loss P] [--duplicate P] [--reorder P] [--seed N]
//                    [--seconds N]
//
// Whoever first sends to PORT is the client; everything it sends goes on to
// HOST:PORT and every answer back to it. Each packet, each way, is lost with
// probability P, else held for the delay plus or minus up to the jitter (a
// packet reordered is held a further delay, so that later ones overtake it)
// and sent, twice when duplicated. The faults follow from the seed alone,
// packet by packet, so a run can be had again. It stops after --seconds
// (default 60) and says what it did on standard error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* USAGE =
    "usage: grindlor-netem --listen PORT --to 127.0.0.1:PORT [--delay MS] [--jitter MS]\n"
    "                      [--loss P] [--duplicate P] [--reorder P] [--seed N] [--seconds N]\n";

struct Options {
    uint16_t listen = 0;
    uint16_t to = 0;
    double delay = 0;
    double jitter = 0;
    double loss = 0;
    double duplicate = 0;
    double reorder = 0;
    uint64_t seed = 1;
    double seconds = 60;
};

int refuse(const std::string& why) {
    std::fprintf(stderr, "grindlor-netem: %s\n%s", why.c_str(), USAGE);
    return 2;
}

bool number(const char* text, double low, double high, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end != '\0' || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}

bool port(const char* text, uint16_t& out) {
    double v = 0;
    if (!number(text, 1, 65535, v) || v != static_cast<uint16_t>(v)) return false;
    out = static_cast<uint16_t>(v);
    return true;
}

uint64_t nowMicros() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

sockaddr_in loopback(uint16_t p) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(p);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

struct Held {
    uint64_t due;
    uint64_t order;
    int direction;  // 0 to the server, 1 back to the client
    std::vector<uint8_t> bytes;
    bool operator>(const Held& o) const { return due != o.due ? due > o.due : order > o.order; }
};

// The faults of one direction, from its own generator.
struct Direction {
    std::mt19937_64 random;
    uint64_t packets = 0, lost = 0, duplicated = 0, reordered = 0;
    double uniform() { return std::uniform_real_distribution<double>(0, 1)(random); }
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool haveListen = false, haveTo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        ++i;
        double seed = 0;
        if (arg == "--listen") {
            if (!port(v, o.listen)) return refuse("--listen wants a port, 1 to 65535");
            haveListen = true;
        } else if (arg == "--to") {
            const std::string t = v ? v : "";
            const size_t colon = t.rfind(':');
            const std::string host = colon == std::string::npos ? "" : t.substr(0, colon);
            if (host != "127.0.0.1" && host != "localhost")
                return refuse("--to wants 127.0.0.1:PORT: the relay stays on this machine");
            if (!port(t.c_str() + colon + 1, o.to)) return refuse("--to wants a port, 1 to 65535");
            haveTo = true;
        } else if (arg == "--delay") {
            if (!number(v, 0, 10000, o.delay)) return refuse("--delay wants 0 to 10000 ms");
        } else if (arg == "--jitter") {
            if (!number(v, 0, 10000, o.jitter)) return refuse("--jitter wants 0 to 10000 ms");
        } else if (arg == "--loss") {
            if (!number(v, 0, 1, o.loss)) return refuse("--loss wants a probability, 0 to 1");
        } else if (arg == "--duplicate") {
            if (!number(v, 0, 1, o.duplicate)) return refuse("--duplicate wants a probability, 0 to 1");
        } else if (arg == "--reorder") {
            if (!number(v, 0, 1, o.reorder)) return refuse("--reorder wants a probability, 0 to 1");
        } else if (arg == "--seed") {
            if (!number(v, 0, 1e18, seed)) return refuse("--seed wants a number");
            o.seed = static_cast<uint64_t>(seed);
        } else if (arg == "--seconds") {
            if (!number(v, 0.001, 86400, o.seconds)) return refuse("--seconds wants 0.001 to 86400");
        } else {
            return refuse("unknown option '" + arg + "'");
        }
    }
    if (!haveListen || !haveTo) return refuse("--listen and --to are wanted");

    const int outer = socket(AF_INET, SOCK_DGRAM, 0);  // the client's side
    const int inner = socket(AF_INET, SOCK_DGRAM, 0);  // the server's side
    sockaddr_in listenAddress = loopback(o.listen);
    sockaddr_in innerAddress = loopback(0);
    if (outer < 0 || inner < 0 ||
        bind(outer, reinterpret_cast<sockaddr*>(&listenAddress), sizeof listenAddress) != 0 ||
        bind(inner, reinterpret_cast<sockaddr*>(&innerAddress), sizeof innerAddress) != 0) {
        std::fprintf(stderr, "grindlor-netem: cannot listen on 127.0.0.1:%u: %s\n", o.listen,
                     std::strerror(errno));
        return 1;
    }
    const sockaddr_in server = loopback(o.to);
    sockaddr_in client{};
    bool haveClient = false;

    Direction directions[2];
    directions[0].random.seed(o.seed * 2 + 1);
    directions[1].random.seed(o.seed * 2 + 2);
    std::priority_queue<Held, std::vector<Held>, std::greater<Held>> held;
    uint64_t order = 0;
    const uint64_t start = nowMicros();
    const uint64_t end = start + static_cast<uint64_t>(o.seconds * 1e6);

    auto take = [&](int direction, const uint8_t* data, size_t size) {
        Direction& d = directions[direction];
        ++d.packets;
        // The same draws for every packet, whatever becomes of it, so that
        // one fault never shifts the next packet's.
        const double lose = d.uniform(), jitter = d.uniform(), reorder = d.uniform(),
                     twice = d.uniform(), jitter2 = d.uniform();
        if (lose < o.loss) {
            ++d.lost;
            return;
        }
        const uint64_t now = nowMicros();
        auto hold = [&](double j) {
            double ms = o.delay + (j * 2 - 1) * o.jitter;
            if (reorder < o.reorder) ms += o.delay + 5;
            if (ms < 0) ms = 0;
            held.push({now + static_cast<uint64_t>(ms * 1000), order++, direction,
                       std::vector<uint8_t>(data, data + size)});
        };
        if (reorder < o.reorder) ++d.reordered;
        hold(jitter);
        if (twice < o.duplicate) {
            ++d.duplicated;
            hold(jitter2);
        }
    };

    std::vector<uint8_t> buffer(65536);
    for (;;) {
        const uint64_t now = nowMicros();
        if (now >= end) break;
        while (!held.empty() && held.top().due <= now) {
            const Held& h = held.top();
            if (h.direction == 0)
                sendto(inner, h.bytes.data(), h.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&server), sizeof server);
            else if (haveClient)
                sendto(outer, h.bytes.data(), h.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&client), sizeof client);
            held.pop();
        }
        uint64_t wake = end;
        if (!held.empty() && held.top().due < wake) wake = held.top().due;
        const int timeout = static_cast<int>((wake > now ? wake - now : 0) / 1000);
        pollfd fds[2] = {{outer, POLLIN, 0}, {inner, POLLIN, 0}};
        if (poll(fds, 2, timeout) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(outer, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
            if (n >= 0) {
                if (!haveClient) {
                    client = from;
                    haveClient = true;
                }
                // Only the client's packets are relayed.
                if (from.sin_addr.s_addr == client.sin_addr.s_addr && from.sin_port == client.sin_port)
                    take(0, buffer.data(), static_cast<size_t>(n));
            }
        }
        if (fds[1].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(inner, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
            if (n >= 0 && from.sin_port == server.sin_port) take(1, buffer.data(), static_cast<size_t>(n));
        }
    }
    for (int d = 0; d < 2; ++d)
        std::fprintf(stderr,
                     "grindlor-netem: %s: %llu packets, %llu lost, %llu duplicated, %llu reordered\n",
                     d == 0 ? "to the server" : "to the client",
                     static_cast<unsigned long long>(directions[d].packets),
                     static_cast<unsigned long long>(directions[d].lost),
                     static_cast<unsigned long long>(directions[d].duplicated),
                     static_cast<unsigned long long>(directions[d].reordered));
    close(outer);
    close(inner);
    return 0;
}
