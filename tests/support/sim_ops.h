// The simulated platform's kinds of operation, from their one list
// (TESSEL_SIM_OPS in sim_faults.h): their names and a sweep over all of them.
#pragma once
#include "platform/sim/sim_faults.h"

namespace tessel {
namespace testing {

inline const char* OpName(SimOp op) {
  switch (op) {
#define TESSEL_SIM_OP(name, text) \
  case SimOp::name: return text;
    TESSEL_SIM_OPS(TESSEL_SIM_OP)
#undef TESSEL_SIM_OP
    default: return "any";
  }
}

// Every kind but kAny, in the list's order.
constexpr SimOp kSimOps[] = {
#define TESSEL_SIM_OP(name, text) SimOp::name,
    TESSEL_SIM_OPS(TESSEL_SIM_OP)
#undef TESSEL_SIM_OP
};

}  // namespace testing
}  // namespace tessel
