// The in-window dialogs on SDL: the main thread takes the display over from the
// thread that draws, shows the dialog over the game's last picture and feeds it
// keys, typed text, the mouse and game pads until it ends. Other threads ask the
// main thread for a dialog with a synchronous request.
#include "platform/dialog_sdl.h"

#include <vector>

#include "base/shell.h"
#include "base/winmsg.h"
#include "platform/gfx_platform.h"
#include "platform/sdl_host.h"
#include "platform/single_instance.h"
#include "ui/dialog.h"
#include "ui/message_box.h"

namespace k4 {

namespace {

// The dialogs are laid out in a picture of this size, whatever the window measures; scaling
// happens when it is shown.
constexpr int kW = 640, kH = 480;
constexpr uint32_t WM_K4_DIALOG = WM_APP + 0x101;

// Lives on the stack of the asking thread and only borrows its texts. That works because
// SendMessage returns after the main thread has filled in the answer.
struct cBoxRequest {
  const char* text;
  const char* caption;
  uint32_t style;
  int answer = -1;
};

// Scancodes name the physical key, so the keypad arrows work whatever the state of Num Lock.
ui::eKey KeyOf(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return ui::eKey::Up;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return ui::eKey::Down;
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return ui::eKey::Left;
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return ui::eKey::Right;
    case SDL_SCANCODE_TAB: return ui::eKey::Tab;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return ui::eKey::Enter;
    case SDL_SCANCODE_ESCAPE: return ui::eKey::Escape;
    case SDL_SCANCODE_SPACE: return ui::eKey::Space;
    case SDL_SCANCODE_BACKSPACE: return ui::eKey::Backspace;
    case SDL_SCANCODE_DELETE: return ui::eKey::Delete;
    case SDL_SCANCODE_HOME: return ui::eKey::Home;
    case SDL_SCANCODE_END: return ui::eKey::End;
    case SDL_SCANCODE_PAGEUP: return ui::eKey::PageUp;
    case SDL_SCANCODE_PAGEDOWN: return ui::eKey::PageDown;
    default: return ui::eKey::None;
  }
}

ui::eKey PadKey(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return ui::eKey::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return ui::eKey::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return ui::eKey::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return ui::eKey::Right;
    case SDL_CONTROLLER_BUTTON_A: case SDL_CONTROLLER_BUTTON_START: return ui::eKey::Enter;
    case SDL_CONTROLLER_BUTTON_B: case SDL_CONTROLLER_BUTTON_BACK: return ui::eKey::Escape;
    default: return ui::eKey::None;
  }
}

// The hat value is a set of bits and a diagonal has two of them; up and down win over left and
// right. The centred position has no bit and gives None, so letting go does nothing.
ui::eKey HatKey(int hat) {
  if (hat & SDL_HAT_UP) return ui::eKey::Up;
  if (hat & SDL_HAT_DOWN) return ui::eKey::Down;
  if (hat & SDL_HAT_LEFT) return ui::eKey::Left;
  if (hat & SDL_HAT_RIGHT) return ui::eKey::Right;
  return ui::eKey::None;
}

// Turns SDL events into dialog events. It keeps the last pointer position in frame coordinates, -1
// until the mouse has been seen, and remembers whether closing was asked for.
struct cLoop {
  SDL_Window* win;
  ui::cDialog& dialog;
  int mouseX = -1, mouseY = -1;
  bool closeAsked = false;

  void Key(ui::eKey k, bool shift = false) {
    if (k != ui::eKey::None) dialog.Handle(ui::cEvent::Key(k, shift));
  }

  void Mouse(ui::cEvent::eType type, int wx, int wy, int clicks = 1) {
    // In a 1280x960 window the point (640, 480) becomes (320, 240). Points on the black bars give
    // coordinates outside the picture and are still passed on.
    if (!GfxPlatformWindowToFrame(win, wx, wy, kW, kH, &mouseX, &mouseY)) return;
    dialog.Handle(ui::cEvent::Mouse(type, mouseX, mouseY, clicks));
  }

  void Event(const SDL_Event& e) {
    using T = ui::cEvent::eType;
    switch (e.type) {
      case SDL_QUIT:
        // The dialog uses up the request for itself. The flag lets RunInWindow ask the game to
        // close as well once the dialog is gone.
        closeAsked = true;
        dialog.Handle(ui::cEvent::CloseRequest());
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          closeAsked = true;
          dialog.Handle(ui::cEvent::CloseRequest());
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        // Alt+Enter must not reach the dialog, where Enter would be taken as a key of its own.
        // Repeats are swallowed too, so holding the keys toggles once.
        if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT)) {
          if (!e.key.repeat) Host().ToggleFullscreen();
          break;
        }
        Key(KeyOf(sc), (e.key.keysym.mod & KMOD_SHIFT) != 0);
        break;
      }
      case SDL_TEXTINPUT: dialog.Handle(ui::cEvent::Typed(e.text.text)); break;
      case SDL_MOUSEMOTION: Mouse(T::MouseMove, e.motion.x, e.motion.y); break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) Mouse(T::MouseDown, e.button.x, e.button.y, e.button.clicks);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) Mouse(T::MouseUp, e.button.x, e.button.y);
        break;
      // The wheel is reported at the last pointer position, since only the scroll amount is taken
      // from the event.
      case SDL_MOUSEWHEEL: dialog.Handle(ui::cEvent::Scroll(mouseX, mouseY, e.wheel.y)); break;
      case SDL_CONTROLLERBUTTONDOWN: Key(PadKey(e.cbutton.button)); break;
      case SDL_JOYBUTTONDOWN:
        // Pads known as game controllers arrive as controller events as well.
        if (!SDL_GameControllerFromInstanceID(e.jbutton.which))
          Key(e.jbutton.button == 0 ? ui::eKey::Enter : e.jbutton.button == 1 ? ui::eKey::Escape : ui::eKey::None);
        break;
      case SDL_JOYHATMOTION:
        if (!SDL_GameControllerFromInstanceID(e.jhat.which)) Key(HatKey(e.jhat.value));
        break;
      default: break;
    }
    if (g_pfnExtraEvent) g_pfnExtraEvent(e);  // pads that come and go
  }
};

// Returns false when the dialog could not be shown; the display has not been taken in that case.
// True means that the loop ran, and what was chosen is then found in the dialog.
bool RunInWindow(ui::cDialog& dialog) {
  SDL_Window* win = PlatformWindow();
  if (!win || !IsMainThread()) return false;
  // Made at the first dialog and kept for later ones.
  static ui::cUiFont font(16);
  if (!font.IsReady()) return false;
  // Waits up to a second for the drawing thread to let go. The last frame can be read only after
  // this, because reading it may need the GL context.
  if (!GfxPlatformTakeDisplay(1000)) return false;
  // A question may come up while the window is still hidden.
  if (!(SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN)) SDL_ShowWindow(win);
  std::vector<uint32_t> picture;
  int pw = 0, ph = 0;
  // A picture of another size is not used; the dialog then stands on plain grey.
  const bool hasPicture = GfxPlatformLastFrame(picture, pw, ph) && pw == kW && ph == kH;
  ui::cCanvas canvas(kW, kH);
  cLoop loop{win, dialog};
  SDL_StartTextInput();
  bool pointed = !dialog.PointsAtDefault();
  while (!dialog.Done()) {
    // The background is rebuilt in every round. Dimming the previous picture again would make it
    // darker each time.
    canvas.Resize(kW, kH, 0x202020);
    if (hasPicture) canvas.CopyFrom(picture, pw, ph);
    canvas.Dim();
    dialog.Draw(canvas, font);
    GfxPlatformPresentOverlay(canvas.Pixels().data(), kW, kH);
    if (!pointed) {
      // Laid out by the first drawing: the pointer goes onto the default button.
      pointed = true;
      int wx = 0, wy = 0;
      if (dialog.DefaultButton() >= 0) {
        const ui::cRect& b = dialog.ButtonRect(dialog.DefaultButton());
        if (GfxPlatformFrameToWindow(win, b.x + b.w / 2, b.y + b.h / 2, kW, kH, &wx, &wy))
          SDL_WarpMouseInWindow(win, wx, wy);
      }
    }
    // The close signal ends the loop at once, even if the dialog has not marked itself as done.
    if (TakeCloseSignal()) {
      loop.closeAsked = true;
      dialog.Handle(ui::cEvent::CloseRequest());
      break;
    }
    SDL_Event e;
    // The timeout brings the loop round at least every 100 ms, so a close signal is noticed
    // without any input.
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    // Waiting events are handled together before the next drawing. Once the dialog is done, the
    // rest stay in the queue.
    do loop.Event(e);
    while (!dialog.Done() && SDL_PollEvent(&e));
  }
  SDL_StopTextInput();
  // Keys pressed for the dialog are not the game's.
  ClearKeyState();
  // Lets go of the context so that the drawing thread can take it again with its next drawing
  // call.
  GfxPlatformReleaseDisplay();
  // Posted only after the display is free again, so the game closes in the normal way.
  if (loop.closeAsked) PostMessage(WM_CLOSE);
  return true;
}

}  // namespace

void InstallInWindowDialogs() {
  ui::SetModalRunner(RunInWindow);
  // A thread that waits for the main thread's answer may be the one holding the GL context.
  // Without this hook it could not give it up, and taking the display would run into its timeout.
  g_pfnWhileSendWaits = GfxPlatformYieldIfAsked;
  SetServiceHandler(WM_K4_DIALOG, [](uintptr_t, intptr_t lParam) -> intptr_t {
    auto* req = reinterpret_cast<cBoxRequest*>(lParam);
    req->answer = ui::MessageDialog(req->text, req->caption, req->style);
    // Non-zero marks the request as handled; InWindowMessageBox takes 0 from SendMessage as "could
    // not ask".
    return 1;
  });
}

void UninstallInWindowDialogs() {
  ui::SetModalRunner(nullptr);
  g_pfnWhileSendWaits = nullptr;
}

int InWindowMessageBox(const char* text, const char* caption, uint32_t style) {
  if (!PlatformWindow() || !ui::CanRunModal()) return -1;
  // The main thread runs the dialog directly, since it is the thread that would have to answer the
  // request.
  if (IsMainThread()) return ui::MessageDialog(text, caption, style);
  cBoxRequest req{text, caption, style};
  if (!SendMessage(WM_K4_DIALOG, 0, reinterpret_cast<intptr_t>(&req))) return -1;
  return req.answer;
}

}  // namespace k4
