// The window service on the real user32: every call goes through to the
// system. Only the window procedure needs a bridge, because the game's takes
// our handle type: the real class gets a forwarding procedure, which finds the
// game's procedure by the window's class name.
#include "platform/window.h"

#include <string>
#include <vector>

#include "platform/win32/handles.h"

using plat::win32::handle;

namespace {

// Ties a registered class name to the game's procedure. The name is a copy, so the caller's string
// need not outlive the registration.
struct ClassProcedure {
    std::string name;
    plat::WNDPROC procedure;
};

// Built on first use. RegisterClassA adds entries and nothing here takes them out.
std::vector<ClassProcedure>& classProcedures() {
    static std::vector<ClassProcedure> procedures;
    return procedures;
}

// Compares without regard to case, as the system does with class names. Gives null when the name
// cannot be read or was not recorded.
plat::WNDPROC procedureOfClass(HWND window) {
    char name[256];
    if (!::GetClassNameA(window, name, sizeof name)) return nullptr;
    for (const ClassProcedure& c : classProcedures())
        if (::lstrcmpiA(c.name.c_str(), name) == 0) return c.procedure;
    return nullptr;
}

// Installed as the real procedure of each class registered with one. The window's user data
// belongs to this bridge: a different value stored there would be called as a procedure.
LRESULT CALLBACK forwardingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Looked up once per window, then kept in its user data.
    auto procedure = reinterpret_cast<plat::WNDPROC>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!procedure) {
        procedure = procedureOfClass(window);
        // Nothing is stored in this case, so the next message looks the class up again.
        if (!procedure) return ::DefWindowProcA(window, message, wParam, lParam);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(procedure));
    }
    return procedure(handle<plat::HWND>(window), message, wParam, lParam);
}

// The message last taken from the queue, so that dispatching it hands the
// system back everything it gave (the cursor position and time included).
MSG lastTaken{};

// Rebuilds the system's message from ours. If window, message and both parameters equal those of
// lastTaken, the whole saved record is returned; otherwise the fields ours lacks, such as the
// cursor position, stay zero. PeekMessageA does not update lastTaken, so a peeked message usually
// takes the second way.
MSG toReal(const plat::MSG& msg) {
    if (msg.hwnd == handle<plat::HWND>(lastTaken.hwnd) && msg.message == lastTaken.message &&
        msg.wParam == lastTaken.wParam && msg.lParam == lastTaken.lParam)
        return lastTaken;
    MSG real{};
    real.hwnd = handle<HWND>(msg.hwnd);
    real.message = msg.message;
    real.wParam = msg.wParam;
    real.lParam = msg.lParam;
    real.time = msg.time;
    return real;
}

// A null target is skipped, though by then the system's call has already been made.
void fromReal(const MSG& real, plat::MSG* msg) {
    if (!msg) return;
    msg->hwnd = handle<plat::HWND>(real.hwnd);
    msg->message = real.message;
    msg->wParam = real.wParam;
    msg->lParam = real.lParam;
    msg->time = real.time;
}

}  // namespace

uint16_t plat::RegisterClassA(const plat::WNDCLASSA* windowClass) {
    if (!windowClass) return 0;
    ::WNDCLASSA real{};
    real.style = windowClass->style;
    // The game's procedure is not given to the system directly; it is recorded below for the
    // bridge to find.
    real.lpfnWndProc = windowClass->lpfnWndProc ? forwardingProcedure : nullptr;
    real.cbClsExtra = windowClass->cbClsExtra;
    real.cbWndExtra = windowClass->cbWndExtra;
    real.hInstance = handle<::HINSTANCE>(windowClass->hInstance);
    real.hIcon = handle<::HICON>(windowClass->hIcon);
    real.hCursor = handle<::HCURSOR>(windowClass->hCursor);
    real.hbrBackground = handle<::HBRUSH>(windowClass->hbrBackground);
    real.lpszMenuName = windowClass->lpszMenuName;
    real.lpszClassName = windowClass->lpszClassName;
    const ATOM atom = ::RegisterClassA(&real);
    // A class name below 0x10000 is an atom number, not an address, and copying it as a string
    // would read invalid memory. A failed registration returns atom 0 and records nothing.
    if (atom && windowClass->lpszClassName &&
        reinterpret_cast<uintptr_t>(windowClass->lpszClassName) >= 0x10000)
        classProcedures().push_back({windowClass->lpszClassName, windowClass->lpfnWndProc});
    return atom;
}

// The system sends the first messages, WM_CREATE among them, before this returns. The game's
// procedure therefore runs before the caller has the handle, and the class must already be
// registered through RegisterClassA.
plat::HWND plat::CreateWindowExA(DWORD exStyle, const char* className, const char* title,
                                 DWORD style, int x, int y, int width, int height, HWND parent,
                                 HMENU menu, HINSTANCE instance, void* param) {
    return handle<plat::HWND>(::CreateWindowExA(exStyle, className, title, style, x, y, width,
                                                height, handle<::HWND>(parent),
                                                handle<::HMENU>(menu),
                                                handle<::HINSTANCE>(instance), param));
}

plat::BOOL plat::ShowWindow(HWND window, int showCommand) {
    return ::ShowWindow(handle<::HWND>(window), showCommand);
}

plat::BOOL plat::UpdateWindow(HWND window) { return ::UpdateWindow(handle<::HWND>(window)); }

plat::HWND plat::SetFocus(HWND window) {
    return handle<plat::HWND>(::SetFocus(handle<::HWND>(window)));
}

plat::BOOL plat::DestroyWindow(HWND window) { return ::DestroyWindow(handle<::HWND>(window)); }

int plat::GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

// The number travels in the pointer argument and only its low 16 bits survive; IDI_APPLICATION,
// 32512, fits.
plat::HICON plat::LoadIconA(HINSTANCE instance, uintptr_t id) {
    return ::LoadIconA(handle<::HINSTANCE>(instance), MAKEINTRESOURCEA(id));
}

plat::HCURSOR plat::LoadCursorA(HINSTANCE instance, uintptr_t id) {
    return ::LoadCursorA(handle<::HINSTANCE>(instance), MAKEINTRESOURCEA(id));
}

plat::HCURSOR plat::SetCursor(HCURSOR cursor) { return ::SetCursor(handle<::HCURSOR>(cursor)); }

plat::BOOL plat::PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    ::MSG real{};
    const BOOL found = ::PeekMessageA(&real, handle<::HWND>(window), first, last, remove);
    // With no message waiting, the caller's record keeps its old contents.
    if (found) fromReal(real, msg);
    return found;
}

plat::BOOL plat::GetMessageA(MSG* msg, HWND window, UINT first, UINT last) {
    ::MSG real{};
    const BOOL result = ::GetMessageA(&real, handle<::HWND>(window), first, last);
    // The result has three cases: -1 is an error and leaves both records alone, 0 means WM_QUIT,
    // which is still copied out, and other values mean an ordinary message. A loop that tests only
    // for non-zero would take -1 for a message.
    if (result != -1) {
        lastTaken = real;
        fromReal(real, msg);
    }
    return result;
}

// Key messages may put a character message in the queue; the message passed in is not changed.
plat::BOOL plat::TranslateMessage(const MSG* msg) {
    if (!msg) return 0;
    const ::MSG real = toReal(*msg);
    return ::TranslateMessage(&real);
}

// For a window of a class registered here this leads to forwardingProcedure, and the result is
// what the game's procedure returned.
plat::LRESULT plat::DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    const ::MSG real = toReal(*msg);
    return ::DispatchMessageA(&real);
}

plat::BOOL plat::WaitMessage() { return ::WaitMessage(); }

// Queues the message and returns at once, while SendMessageA returns only after the window's
// procedure has handled it.
plat::BOOL plat::PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(handle<::HWND>(window), message, wParam, lParam);
}

plat::LRESULT plat::SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(handle<::HWND>(window), message, wParam, lParam);
}

// Does not end the loop itself: GetMessageA returns 0 once it reaches the resulting WM_QUIT.
void plat::PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

plat::LRESULT plat::DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(handle<::HWND>(window), message, wParam, lParam);
}

int plat::MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    return ::MessageBoxA(handle<::HWND>(owner), text, caption, type);
}

// Classes and windows belong to the system here; there is nothing of ours to forget.
