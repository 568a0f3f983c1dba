// A periodic function of time as the shader scripts write it.
#pragma once

// FUNC BASE AMP PHASE FREQ: value = base + amplitude * f(phase + time * frequency), f of period 1.
struct Wave {
    enum Function { SIN, TRIANGLE, SQUARE, SAWTOOTH, INVERSE_SAWTOOTH, NOISE };
    Function function = SIN;
    float base = 0.0f;
    float amplitude = 0.0f;
    float phase = 0.0f;
    float frequency = 0.0f;

    double at(double seconds) const;
};
