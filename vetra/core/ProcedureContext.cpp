/*
 * Fetches the interaction service from Operator() at each call, caching nothing.
 */
#include "vetra/core/ProcedureContext.h"

#include "winkit/ui/OperatorInteraction.h"

OperatorInteraction& ProcedureContext::Interaction() const { return Operator(); }
