#pragma once
// Matrices of the transform, camera and skeleton tests, and their comparison.

#include <gtest/gtest.h>

#include "engine/core/math.h"

inline cMatrix Translation(float x, float y, float z)
{
    cMatrix m;
    m.MakeTranslation({x, y, z});
    return m;
}

// Every element within `tolerance`; a failure names the element.
inline void ExpectMatrixNear(const cMatrix& a, const cMatrix& b, float tolerance = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}
