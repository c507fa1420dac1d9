#include "morlex/conversion.h"

namespace morlex {

// Board messages are not converted yet: the line is passed over.
int Conversion::convert_board_message() { return 1; }

}  // namespace morlex
