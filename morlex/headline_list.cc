#include "morlex/conversion.h"

namespace morlex {

// New-message lists are not converted yet: the line is passed over.
void Conversion::convert_headline_list() {}

}  // namespace morlex
