/*
 * Defines the out-of-line virtual destructor of the describable interface.
 */
#include "dialect/IDescribable.h"

IDescribable::~IDescribable() = default;
