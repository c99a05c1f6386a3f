// kartavel_press_keys TITLE: gives the top-level window titled TITLE the
// keyboard and presses Ctrl+Enter in it through the X test extension, as a
// user at the keyboard would. Exit status 0 when pressed, 1 when no such
// window is shown (yet), 2 when there is no display or no test extension.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The first viewable window under root, depth first, whose name is title.
Window find_window(Display* display, Window at, const std::string& title) {
  XWindowAttributes attributes;
  char* name = nullptr;
  if (XGetWindowAttributes(display, at, &attributes) && attributes.map_state == IsViewable &&
      XFetchName(display, at, &name) && name) {
    const bool found = title == name;
    XFree(name);
    if (found) return at;
  }
  Window root_return, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, at, &root_return, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) found = find_window(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

void key(Display* display, KeySym symbol, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down ? True : False, CurrentTime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kartavel_press_keys TITLE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int event, error, major, minor;
  if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) return 2;
  const Window window = find_window(display, DefaultRootWindow(display), argv[1]);
  if (!window) {
    XCloseDisplay(display);
    return 1;
  }
  // No window manager runs under Xvfb: the test hands the focus over itself.
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  key(display, XK_Control_L, true);
  key(display, XK_Return, true);
  key(display, XK_Return, false);
  key(display, XK_Control_L, false);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
