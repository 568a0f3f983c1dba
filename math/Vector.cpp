// Vector length.
#include "math/Vector.h"

#include <cmath>

// The root of the vector's dot product with itself.
float length(const Vector& a) { return std::sqrt(dot(a, a)); }
