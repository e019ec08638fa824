// Path variables: names between dollar signs in the path attributes of a description that stand
// for the standard storage places of the operator software.
#pragma once

#include "FsElement.h"
#include "SharedString.h"

namespace cncfs {

// *expanded := value with the variables of the attribute that fills slot expanded: for each
// variable of the slot's row, in order, the first occurrence is replaced by the variable's text.
// A text that changes gets a compact block of its own, in arena when one is given (as settling it
// there would give). False, with *expanded unchanged, when memory for the expansion ran out.
[[nodiscard]] bool ExpandPathVariables(const SharedString& value, PathSlot slot,
                                       SharedString* expanded, LoadArena* arena = nullptr);

}  // namespace cncfs
