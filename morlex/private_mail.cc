#include "morlex/conversion.h"

namespace morlex {

// Private mails are not converted yet: the line is passed over.
int Conversion::convert_private_mail() { return 1; }

}  // namespace morlex
