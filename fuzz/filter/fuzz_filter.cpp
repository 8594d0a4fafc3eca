// Fuzz target: filter expressions as the screens and operators write them,
// parsed, bound to a row of every field type and evaluated. A FilterError is
// the expected answer to a bad expression; a crash, a hang or any other
// exception escaping is a bug.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "kit/data/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string_view> names = {"CDFILIAL", "QTPREV", "NRSEQ", "IDCHECK", "DTRET"};
  static const std::vector<kit::FieldType> types = {kit::FieldType::String, kit::FieldType::Float,
                                                    kit::FieldType::Integer, kit::FieldType::Boolean,
                                                    kit::FieldType::DateTime};
  static const kit::Row rows[] = {
      {kit::Variant("0001"), kit::Variant(12.5), kit::Variant(std::int64_t{3}), kit::Variant(true),
       kit::Variant(kit::DateTime{46086.5})},
      {kit::Variant(), kit::Variant(), kit::Variant(), kit::Variant(), kit::Variant()},
      {kit::Variant(""), kit::Variant(-1e300), kit::Variant(std::int64_t{-1}), kit::Variant(false),
       kit::Variant(kit::DateTime{1e300})}};
  try {
    auto expr = kit::FilterExpr::Parse(text);
    expr->Bind(
        [](std::string_view name) {
          for (std::size_t i = 0; i < names.size(); ++i)
            if (name.size() == names[i].size() &&
                std::equal(name.begin(), name.end(), names[i].begin(),
                           [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
              return static_cast<int>(i);
          return -1;
        },
        types);
    for (const auto& row : rows) (void)expr->Evaluate(row);
  } catch (const kit::FilterError&) {
  }
  return 0;
}
