#pragma once
// retman-cli's output: a variant as JSON. Date-times print as
// {"datetime": "YYYY-MM-DDTHH:MM:SS"} (null outside years 1 to 9999); data
// packets as
// {"fields": [{"name", "type", "size"}...], "rows": [[...]...]} and, for a
// delta, "kinds" and "originals" as well.

#include <string>

#include "kit/data/variant.h"

namespace retcli {

std::string ToJson(const kit::Variant& v);

}  // namespace retcli
