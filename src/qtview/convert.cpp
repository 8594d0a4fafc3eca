/*
 * Translates colours, keys and modifiers between the kit and Qt. Incoming key events use ToKitKey
 * and ToKitShift together, since the key code alone does not say whether Shift was held;
 * ToQKeySequence goes the other way for shortcuts.
 */
#include "qtview/convert.h"

namespace qtview {

QColor ToQColor(kit::Color c, const QPalette& palette, const QColor& fallback) {
  if (c == kit::clDefault) return fallback;
  // Red is in the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
  if (!kit::IsSystemColor(c)) return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  switch (c) {
    case kit::clWindow: return palette.color(QPalette::Base);
    case kit::clWindowText: return palette.color(QPalette::Text);
    case kit::clBtnFace: return palette.color(QPalette::Button);
    case kit::clHighlight: return palette.color(QPalette::Highlight);
    case kit::clHighlightText: return palette.color(QPalette::HighlightedText);
    // The classic desktop's inactive caption: a grey that reads as "done".
    case kit::clInactiveCaption: return QColor(128, 128, 128);
    case kit::clInfoBk: return palette.color(QPalette::ToolTipBase);
    // A system colour without a case still gets a usable colour when no fallback is passed, unlike
    // clDefault.
    default: return fallback.isValid() ? fallback : palette.color(QPalette::Text);
  }
}

std::optional<kit::Key> ToKitKey(int k) {
  // Qt reports the capital's code for a letter with or without Shift.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<kit::Key>(k);  // same ASCII codes
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<kit::Key>(k);
  // Both sets of function keys are consecutive, so the offset carries over: F5 is F1 + 4 in each.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return static_cast<kit::Key>(kit::vk::F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Backspace: return kit::vk::Back;
    // Qt sends Shift+Tab as Backtab; the shift state keeps the direction.
    case Qt::Key_Tab: case Qt::Key_Backtab: return kit::vk::Tab;
    case Qt::Key_Return: case Qt::Key_Enter: return kit::vk::Return;
    case Qt::Key_Shift: return kit::vk::Shift;
    case Qt::Key_Control: return kit::vk::Control;
    case Qt::Key_Alt: return kit::vk::Menu;
    case Qt::Key_Escape: return kit::vk::Escape;
    case Qt::Key_Space: return kit::vk::Space;
    case Qt::Key_PageUp: return kit::vk::Prior;
    case Qt::Key_PageDown: return kit::vk::Next;
    case Qt::Key_End: return kit::vk::End;
    case Qt::Key_Home: return kit::vk::Home;
    case Qt::Key_Left: return kit::vk::Left;
    case Qt::Key_Up: return kit::vk::Up;
    case Qt::Key_Right: return kit::vk::Right;
    case Qt::Key_Down: return kit::vk::Down;
    case Qt::Key_Insert: return kit::vk::Insert;
    case Qt::Key_Delete: return kit::vk::Delete;
    // ForwardKey then skips the key press but can still type the event's text, as for a comma.
    default: return std::nullopt;
  }
}

kit::ShiftState ToKitShift(Qt::KeyboardModifiers m) {
  // The order is shift, ctrl, alt; other modifiers, such as Meta, are dropped.
  return kit::ShiftState{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), m.testFlag(Qt::AltModifier)};
}

QKeySequence ToQKeySequence(kit::ShortCut s) {
  if (s.Empty()) return {};
  int key = 0;
  if ((s.key >= 'A' && s.key <= 'Z') || (s.key >= '0' && s.key <= '9')) {
    key = s.key;
  } else if (s.key >= kit::vk::F1 && s.key <= kit::vk::F12) {
    key = Qt::Key_F1 + (s.key - kit::vk::F1);
  } else {
    switch (s.key) {
      case kit::vk::Back: key = Qt::Key_Backspace; break;
      case kit::vk::Tab: key = Qt::Key_Tab; break;
      case kit::vk::Return: key = Qt::Key_Return; break;
      case kit::vk::Escape: key = Qt::Key_Escape; break;
      case kit::vk::Space: key = Qt::Key_Space; break;
      case kit::vk::Prior: key = Qt::Key_PageUp; break;
      case kit::vk::Next: key = Qt::Key_PageDown; break;
      case kit::vk::End: key = Qt::Key_End; break;
      case kit::vk::Home: key = Qt::Key_Home; break;
      case kit::vk::Insert: key = Qt::Key_Insert; break;
      case kit::vk::Delete: key = Qt::Key_Delete; break;
      // Returns before the modifiers are added, so a key without a Qt match never becomes a
      // shortcut of modifiers alone.
      default: return {};
    }
  }
  int mods = 0;
  if (s.shift.shift) mods |= Qt::SHIFT;
  if (s.shift.ctrl) mods |= Qt::CTRL;
  if (s.shift.alt) mods |= Qt::ALT;
  // Qt's modifier bits lie above its key codes, so Ctrl+F5 is simply Qt::CTRL | Qt::Key_F5.
  return QKeySequence(mods | key);
}

}  // namespace qtview
