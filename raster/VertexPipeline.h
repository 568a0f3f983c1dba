// The vectorised vertex transform: one matrix row over a whole vertex store.
#pragma once

class VertexBuffer;

// destination[i] = row[0] * x[i] + row[1] * y[i] + row[2] * z[i] + row[3] for
// every i below the padded count; SSE or scalar by the processor's flag.
void transformRow(const VertexBuffer& source, const float row[4], float* destination);
void transformRowScalar(const VertexBuffer& source, const float row[4], float* destination);
void transformRowVector(const VertexBuffer& source, const float row[4], float* destination);

// Copies count rounded up to four elements between aligned arrays.
void copyArray(float* destination, const float* source, int count);
