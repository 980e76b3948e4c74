// Windows and the message queue. There is one thread; the window procedure
// runs from DispatchMessageA for posted messages and directly for sent ones.
#include "platform/window.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/soft/backend.h"
#include "platform/soft/faults.h"
#include "platform/soft/windows.h"

namespace plat {

// An HWND is the address of one of these. The record stays after DestroyWindow, marked not alive,
// until resetWindows, so an old handle is still recognised as dead and no new window gets the same
// address.
struct WindowRecord {
    WNDPROC procedure = nullptr;
    std::string title;
    bool alive = true;
    bool visible = false;
};

namespace {

struct ClassRecord {
    // An owned copy, so lookups do not depend on the caller's name string staying in memory.
    std::string name;
    WNDCLASSA fields;
};

std::vector<ClassRecord> classes;
// Held by pointer so that handles stay valid when the vector grows.
std::vector<std::unique_ptr<WindowRecord>> windows;
std::deque<MSG> queue;
HWND focusWindow = nullptr;
HCURSOR currentCursor = nullptr;
int arrowCursor = 0;  // its address stands for the arrow cursor

// Compares addresses without reading through the handle, so null or an unknown value simply gives
// false.
bool isLive(HWND window) {
    for (auto& w : windows)
        if (w.get() == window) return w->alive;
    return false;
}

}  // namespace

uint16_t RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    for (auto& c : classes)
        if (c.name == windowClass->lpszClassName) return 0;  // already registered
    classes.push_back({windowClass->lpszClassName, *windowClass});
    // The first class registered gets 0xC001, the second 0xC002; 0 is kept for failure.
    return static_cast<uint16_t>(0xC000 + classes.size());
}

// Finds the class by name and takes its procedure; size, style and parent are ignored. No message
// is sent to the procedure here.
HWND CreateWindowExA(DWORD, const char* className, const char* title, DWORD, int, int, int,
                     int, HWND, HMENU, HINSTANCE, void*) {
    if (faults().createWindow || !className) return nullptr;
    for (auto& c : classes) {
        if (c.name != className) continue;
        auto window = std::make_unique<WindowRecord>();
        window->procedure = c.fields.lpfnWndProc;
        window->title = title ? title : "";
        windows.push_back(std::move(window));
        return windows.back().get();
    }
    return nullptr;
}

BOOL ShowWindow(HWND window, int) {
    if (!isLive(window)) return 0;
    BOOL wasVisible = window->visible;
    // Set before the message goes out, so a ShowWindow called from the procedure finds the window
    // visible and does not activate it again.
    window->visible = true;
    if (!wasVisible && backend().windowShown(window))
        SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
    return wasVisible;
}

BOOL UpdateWindow(HWND window) { return isLive(window); }

HWND SetFocus(HWND window) {
    HWND previous = focusWindow;
    // A dead or null handle leaves the focus where it was.
    if (isLive(window)) focusWindow = window;
    return previous;
}

BOOL DestroyWindow(HWND window) {
    if (!isLive(window)) return 0;
    // Sent while the window is still alive, because SendMessageA refuses dead ones. A WM_QUIT
    // posted by the handler carries no window, so the clearing of the queue below leaves it in.
    SendMessageA(window, WM_DESTROY, 0, 0);
    window->alive = false;
    window->visible = false;
    if (focusWindow == window) focusWindow = nullptr;
    backend().windowDestroyed(window);
    // Messages still waiting for it go nowhere.
    for (auto it = queue.begin(); it != queue.end();)
        it = it->hwnd == window ? queue.erase(it) : it + 1;
    return 1;
}

int GetSystemMetrics(int index) {
    // Reports a fixed 640 x 480 screen, whatever the real display is.
    switch (index) {
        case SM_CXSCREEN: return 640;
        case SM_CYSCREEN: return 480;
        default: return 0;
    }
}

// The program's resources hold no icon of that number.
HICON LoadIconA(HINSTANCE, uintptr_t) { return nullptr; }

HCURSOR LoadCursorA(HINSTANCE instance, uintptr_t id) {
    return (!instance && id == IDC_ARROW) ? &arrowCursor : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = currentCursor;
    currentCursor = cursor;
    return previous;
}

// The window and message filters are ignored. The backend is polled, without waiting, only when
// the queue is empty; without PM_REMOVE the message stays at the front for the next call.
BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT remove) {
    if (queue.empty()) backend().pollEvents(false);
    if (queue.empty()) return 0;
    if (msg) *msg = queue.front();
    if (remove & PM_REMOVE) queue.pop_front();
    return 1;
}

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
    while (queue.empty()) backend().pollEvents(true);
    // Copied out before the pop, since the return value needs it even when msg is null.
    MSG taken = queue.front();
    queue.pop_front();
    if (msg) *msg = taken;
    return taken.message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG* msg) {
    // The game reads virtual-key codes only, so no character messages are made.
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
}

LRESULT DispatchMessageA(const MSG* msg) {
    // Messages without a window, or for one destroyed since, are dropped here.
    if (!msg || !isLive(msg->hwnd)) return 0;
    return msg->hwnd->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL WaitMessage() {
    // Polls once, without the loop of GetMessageA, so the caller should look at the queue again
    // afterwards.
    if (queue.empty()) backend().pollEvents(true);
    return 1;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed: the message is queued for the program's own loop to read.
    if (window && !isLive(window)) return 0;
    queue.push_back({window, message, wParam, lParam, backend().tickCount()});
    return 1;
}

// Runs the procedure at once, ahead of whatever is waiting in the queue.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLive(window)) return 0;
    return window->procedure(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    // Takes its place at the end of the queue, so messages posted earlier are still delivered
    // first.
    queue.push_back({nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, backend().tickCount()});
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 closes the window the usual way.
            if (wParam == VK_F4) SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        default: return 0;
    }
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT) {
    backend().messageBox(caption ? caption : "", text ? text : "");
    return 1;  // the OK button
}

// Frees the records, so handles from before must not be used again. No WM_DESTROY is sent and the
// backend is not told.
void resetWindows() {
    classes.clear();
    windows.clear();
    queue.clear();
    focusWindow = nullptr;
    currentCursor = nullptr;
}

}  // namespace plat
