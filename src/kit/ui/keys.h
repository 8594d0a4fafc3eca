#pragma once
// Keys, shift states and the key messages that travel through the input
// dispatcher. Key codes are the platform's virtual-key numbers, so handlers
// written against them ("VK_RETURN", "VK_PRIOR") read the same; letters and
// digits are their upper-case ASCII codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

using Key = std::uint16_t;

namespace vk {
inline constexpr Key Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12,
                     Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24,
                     Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E,
                     F1 = 0x70, F2 = 0x71, F3 = 0x72, F4 = 0x73, F5 = 0x74, F6 = 0x75, F7 = 0x76, F8 = 0x77,
                     F9 = 0x78, F10 = 0x79, F11 = 0x7A, F12 = 0x7B;
}  // namespace vk

struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool None() const { return !shift && !ctrl && !alt; }
  friend bool operator==(ShiftState, ShiftState) = default;
};
inline constexpr ShiftState kNoShift{};
inline constexpr ShiftState kShift{true, false, false};
inline constexpr ShiftState kCtrl{false, true, false};
inline constexpr ShiftState kAlt{false, false, true};

// A menu shortcut such as Ctrl+E.
struct ShortCut {
  Key key = 0;
  ShiftState shift;
  bool Empty() const { return key == 0; }
  friend bool operator==(ShortCut, ShortCut) = default;
};
// "Ctrl+E", "Shift+F5", "Ctrl+Alt+Del", "F2", "Enter", "Esc"; nullopt for a
// text that names no key. Modifier names are English or Portuguese.
std::optional<ShortCut> TextToShortCut(std::string_view text);
std::string ShortCutToText(ShortCut s);
// Readable name of a key ("Enter", "Tab", "A", "F5").
std::string KeyName(Key key);

enum class MessageKind : std::uint8_t { KeyDown, Char };

class Control;

// What the application's message hook sees before the focused control. The
// hook may change `key` (Enter into Tab), the shift state or the character,
// or set handled to swallow the message.
struct Message {
  MessageKind kind = MessageKind::KeyDown;
  Key key = 0;          // KeyDown
  ShiftState shift;     // KeyDown: the state of the key's own key data
  char32_t ch = 0;      // Char
  Control* target = nullptr;  // the focused control the message is for
};

}  // namespace kit
