#include "check/uCheckSignatures.h"

namespace velnor {

void CheckSignatures(const IISDocumentPtr&, const IVelnorContextPtr&, const CheckOptions&,
                     DocumentCheckResult& result) {
  result.worstSignature = -1;
}

}  // namespace velnor
