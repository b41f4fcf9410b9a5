#pragma once
// How the XLSX part readers match element names: by their local part (the
// raw name after its first ":"), exactly.

#include "platform/xml.hpp"

namespace lorvane::xlsx {

using platform::is_local_name;

}  // namespace lorvane::xlsx
