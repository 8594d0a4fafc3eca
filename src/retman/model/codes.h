#pragma once
// Codes the whole withdrawal system shares. Flags are one-character texts;
// where one rule compares with "S" and another only excludes "N", a blank
// flag behaves differently, so callers compare with these exactly.

#include <string_view>

namespace retman::codes {

inline constexpr std::string_view kYes = "S";
inline constexpr std::string_view kNo = "N";

// IDTPRETEST of a lot item.
inline constexpr std::string_view kWithdrawal = "R";
inline constexpr std::string_view kReturn = "D";

// IDTIPOMOVI of a withdrawal type: withdrawals, returns, or both.
inline constexpr std::string_view kMoveWithdrawal = "R";
inline constexpr std::string_view kMoveReturn = "D";
inline constexpr std::string_view kMoveBoth = "A";

// Order situation stSituOP: "2" in production (required for changes),
// "3" closed (blocks every change).
inline constexpr std::string_view kSituationPlanned = "1";
inline constexpr std::string_view kSituationInProduction = "2";
inline constexpr std::string_view kSituationClosed = "3";

// Input types CDTIPOINSU: raw material (the proportion shares divide its
// total), packaging (recalculated from the product it packs).
inline constexpr std::string_view kInputRawMaterial = "001";
inline constexpr std::string_view kInputPackaging = "002";

// Permission codes.
inline constexpr std::string_view kPermUnplannedInput = "IINP";
inline constexpr std::string_view kPermMaintainOrder = "ALOP";

// Host modules that fix the order before opening the screen.
inline bool HostFixesOrder(int module) { return module == 59 || module == 74; }

// Order edit-lock actions sent with SetAcaoRetiradaOp.
inline constexpr std::string_view kLockEdit = "EDICAO";
inline constexpr std::string_view kLockDrop = "DELETE";

}  // namespace retman::codes
