/*
 * Checks a 3D maths library against hand-worked results: vectors, row-major matrices, quaternions,
 * boxes, planes, frustums, polygons and a random generator. The expected values fix the
 * conventions that callers rely on: a vector is a row multiplied from the left, translation sits
 * in elements 12 to 14, and rotations are left-handed. Small helpers compare with a tolerance and
 * build inputs, while tables of cases run through one loop, with names or coordinates printed in
 * many of them to tell failing rows apart. Exact comparison is kept for results that must come
 * through unrounded or untouched. The generator's state outlives a single test, so the random
 * tests seed it before drawing on their own thread.
 */
#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <thread>

namespace {

constexpr float kPi = 3.14159265358979f;
// An absolute tolerance, suited to values around 1. Tests with longer chains of arithmetic pass a
// wider one, and 0.0f demands equality.
constexpr float kTol = 1e-5f;

// EXPECT_NEAR does not stop the test, so a failure in x still lets y and z report.
void ExpectVecNear(const cVector3& actual, const cVector3& expected, float tol = kTol) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void ExpectMatrixNear(const cMatrix& actual, const cMatrix& expected, float tol = kTol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tol) << "element " << i;
}

// Fills in storage order, four values per row. The count is not checked: a shorter list leaves
// identity values in the tail, and more than 16 would write past the array.
cMatrix FromElements(std::initializer_list<float> values) {
  cMatrix r;
  int i = 0;
  for (float v : values) r.m[i++] = v;
  return r;
}

// Drops the fourth element of the row, so tests that care about m[3] or m[15] check them
// separately. Row 3 would give the translation.
cVector3 Row(const cMatrix& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// TransformCoord divides by the resulting w, so this helper also serves projection matrices, not
// just affine ones.
cVector3 Transformed(const cMatrix& m, const cVector3& v) {
  cVector3 out;
  return TransformCoord(out, v, m);
}

// Seed that makes the next Rand() produce the wanted state: inverts the recurrence.
uint32_t SeedBefore(uint32_t wantedState) {
  uint32_t inverse = 214013u;  // Newton iteration for the inverse of an odd number modulo 2^32.
  // An odd number is its own inverse modulo 8, so the start value has 3 correct low bits. Each
  // step doubles that: 6, 12, 24, 48. Four steps already cover 32 bits and the fifth does no harm.
  // Unsigned wrap-around supplies the modulo.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  // Undoes the step state * 214013 + 2531011 in reverse order: the increment is taken off first,
  // then the multiplier is cancelled.
  return (wantedState - 2531011u) * inverse;
}

}  // namespace

// --- Vectors ---

TEST(MathVector, OperatorsDotAndCross) {
  const cVector3 a{1, 2, 3};
  const cVector3 b{4, -5, 6};
  // Small whole numbers and halves are exact in float, so these comparisons need no tolerance.
  EXPECT_EQ(a + b, (cVector3{5, -3, 9}));
  EXPECT_EQ(a - b, (cVector3{-3, 7, -3}));
  EXPECT_EQ(-a, (cVector3{-1, -2, -3}));
  EXPECT_EQ(a * 2.0f, (cVector3{2, 4, 6}));
  EXPECT_EQ(2.0f * a, (cVector3{2, 4, 6}));
  EXPECT_EQ(b / 2.0f, (cVector3{2, -2.5f, 3}));
  EXPECT_FLOAT_EQ(Dot(a, b), 12.0f);
  EXPECT_EQ(Cross(cVector3{1, 0, 0}, cVector3{0, 1, 0}), (cVector3{0, 0, 1}));
  // Worked by hand: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6, 1*(-5) - 2*4 = -13. Swapped operands would
  // flip all three signs.
  EXPECT_EQ(Cross(a, b), (cVector3{27, 6, -13}));
}

TEST(MathVector, NormalizeLeavesShortVectorsUnchanged) {
  cVector3 v{3, 0, 4};
  v.Normalize();
  ExpectVecNear(v, {0.6f, 0, 0.8f});

  cVector3 tiny{0.00001f, 0, 0};  // length not above the threshold
  tiny.Normalize();
  // Exact on purpose: dividing by the length would have given (1, 0, 0). For the zero vector
  // below, a division would give NaN, which compares unequal to everything.
  EXPECT_EQ(tiny, (cVector3{0.00001f, 0, 0}));
  cVector3 zero;
  zero.Normalize();
  EXPECT_EQ(zero, cVector3{});
}

TEST(MathVector, AngleTo) {
  struct Case { cVector3 a, b; float angle; };
  // cos(0.0001) is about 1 - 5e-9, closer to 1 than float can resolve, so the nearly parallel row
  // needs a method that keeps small angles. In the last row the dot product is -0, and atan2(0,
  // -0) is pi, so a zero vector has to be dealt with explicitly to give 0.
  const Case cases[] = {
      {{1, 0, 0}, {0, 3, 0}, kPi / 2},
      {{1, 0, 0}, {-2, 0, 0}, kPi},
      {{1, 1, 0}, {1, 0, 0}, kPi / 4},
      {{0.3f, 0.7f, 0.1f}, {0.6f, 1.4f, 0.2f}, 0.0f},  // parallel
      {{1, 0, 0}, {1, 0.0001f, 0}, 0.0001f},           // nearly parallel: acos would give 0
      {{0, 0, 0}, {1, 0, 0}, 0.0f},                     // no direction
      {{0, 0, 0}, {-1, -1, -1}, 0.0f},                  // no direction, negative zero dot
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.a.AngleTo(c.b), c.angle, 1e-6f) << c.a.x << "," << c.a.y << "," << c.a.z;
  }
}

// --- Matrix builders ---

TEST(MathMatrix, IsPlainIdentityByDefault) {
  const cMatrix m;
  // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix stored in 16 elements.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kIdentityMatrix.m[i], m.m[i]);

  cMatrix copy;
  copy.MakeTranslation({1, 2, 3});
  cMatrix other;
  other.Set(copy);
  EXPECT_EQ(other.m[13], 2.0f);
}

TEST(MathMatrix, BuildersOverwriteEveryElement) {
  cMatrix dirty;
  // A default matrix is already the identity, which would hide a builder that forgets a 0 or a 1.
  // With 7 everywhere, any element left unwritten shows up.
  for (float& e : dirty.m) e = 7.0f;

  cMatrix m = dirty;
  ExpectMatrixNear(m.MakeTranslation({1, 2, 3}),
                   FromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
  m = dirty;
  ExpectMatrixNear(m.MakeScaleTranslation({1, 2, 3}, {4, 5, 6}),
                   FromElements({4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 6, 0, 1, 2, 3, 1}));
  m = dirty;
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  // The sine is positive in row 0 and negative in row 1 because vectors are rows: (1, 0, 0) picks
  // out row 0 and becomes (c, s, 0).
  ExpectMatrixNear(m.MakeRotationZ(0.3f), FromElements({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  m = dirty;
  ExpectMatrixNear(m.MakeIdentity(), kIdentityMatrix);
  m = dirty;
  ExpectMatrixNear(m.FromQuaternion(cQuaternion{}), kIdentityMatrix);
}

TEST(MathMatrix, RotationsAreLeftHandedAboutTheirAxis) {
  // Left-handed: a positive angle about Z takes +X to +Y, about Y takes +Z to +X, about X takes +Y to +Z.
  cMatrix z;
  z.MakeRotationZ(kPi / 2);
  ExpectVecNear(Transformed(z, {1, 0, 0}), {0, 1, 0});

  struct Case { cVector3 axis, from, to; };
  const Case cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 5, 0}, {0, 0, 1}, {1, 0, 0}},  // the axis need not be unit length
      {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    cMatrix r;
    r.MakeRotationAxis(c.axis, kPi / 2);
    ExpectVecNear(Transformed(r, c.from), c.to);
  }

  cMatrix axisZ;
  // At 0.7 both sine and cosine are well away from 0 and 1, so a wrong sign or a transposed result
  // cannot pass as it might at a quarter turn.
  axisZ.MakeRotationAxis({0, 0, 1}, 0.7f);
  z.MakeRotationZ(0.7f);
  ExpectMatrixNear(axisZ, z);

  cMatrix none;
  // An axis without length gives no rotation to build. The result must be exactly the identity,
  // hence the zero tolerance.
  none.MakeRotationAxis({0, 0, 0}, 1.0f);
  ExpectMatrixNear(none, kIdentityMatrix, 0.0f);
}

TEST(MathMatrix, FromQuaternionMatchesAxisRotation) {
  const cVector3 axis = cVector3{1, -2, 3} / cVector3{1, -2, 3}.Length();
  const float angle = 1.1f;
  // A rotation quaternion holds the axis times the sine of half the angle, and the cosine of half
  // the angle in w. The axis must be unit length here, or the quaternion would not be.
  const float s = std::sin(angle / 2);
  const cQuaternion q{axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
  cMatrix fromQ, fromAxis;
  fromQ.FromQuaternion(q);
  fromAxis.MakeRotationAxis(axis, angle);
  ExpectMatrixNear(fromQ, fromAxis);
}

TEST(MathMatrix, PerspectiveAndOrtho) {
  cMatrix p;
  // Half the angle is pi/4, whose cotangent is 1, the y scale. The second argument multiplies it
  // to give the x scale, 1 * 0.5 = 0.5, so it acts as height over width. Depth is (1.01 * z -
  // 1.01) / z, which is 0 at z = 1 and 1 at z = 101.
  p.MakePerspective(kPi / 2, 0.5f, 1.0f, 101.0f);
  const float depth = 101.0f / 100;
  ExpectMatrixNear(p, FromElements({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, depth, 1, 0, 0, -depth, 0}));
  // near maps to depth 0, far to 1
  EXPECT_NEAR(Transformed(p, {0, 0, 1}).z, 0.0f, kTol);
  EXPECT_NEAR(Transformed(p, {0, 0, 101}).z, 1.0f, kTol);

  cMatrix o;
  // The arguments run left, right, bottom, top, near, far. Opposite corners of that volume must
  // land on (-1, -1, 0) and (1, 1, 1), and w stays 1 because the matrix is affine.
  o.MakeOrthoOffCenter(10, 30, 0, 40, 2, 6);
  ExpectVecNear(Transformed(o, {10, 0, 2}), {-1, -1, 0});
  ExpectVecNear(Transformed(o, {30, 40, 6}), {1, 1, 1});
  EXPECT_FLOAT_EQ(o.m[15], 1.0f);
  EXPECT_FLOAT_EQ(o.m[3], 0.0f);
}

TEST(MathMatrix, LookAtTurnsZTowardsTargetKeepingTranslation) {
  struct Case { cVector3 position, target; };
  const Case cases[] = {
      {{0, 0, -1000}, {0, 0, 0}},  // along +Z: no turn
      {{1, 2, 3}, {1, 2, -5}},     // along -Z: half turn about Y
      {{0, 0, 0}, {4, 0, 0}},
      {{0, 0, 0}, {0, -3, 0}},
      {{1, -1, 2}, {-2, 5, 0.5f}},
      {{0, 0, 0}, {0.0001f, 0, -1}},  // almost -Z
  };
  for (const Case& c : cases) {
    cMatrix m;
    m.MakeTranslation(c.position);
    // Dirt in an axis element and in the fourth column, to show that LookAt does not build on what
    // the rows held before.
    m.m[0] = 9.0f;  // rows 0-2 are rebuilt
    m.m[3] = 9.0f;
    m.LookAt(c.target);
    cVector3 dir = c.target - c.position;
    dir.Normalize();
    // Row 2 is where the matrix sends +Z, so it must equal the unit direction to the target. The
    // checks after it demand unit rows, perpendicular rows 0 and 1, and a determinant of +1.
    ExpectVecNear(Row(m, 2), dir, 1e-4f);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(Row(m, r).Length(), 1.0f, 1e-4f);
    EXPECT_NEAR(Dot(Row(m, 0), Row(m, 1)), 0.0f, 1e-4f);
    EXPECT_NEAR(Dot(Cross(Row(m, 0), Row(m, 1)), Row(m, 2)), 1.0f, 1e-4f);  // a rotation, not a mirror
    // Compared exactly, since LookAt has no reason to recompute the position.
    EXPECT_EQ(m.GetTranslation(), c.position);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
  }

  cMatrix along;
  along.MakeTranslation({0, 0, -1000}).LookAt({0, 0, 0});
  ExpectMatrixNear(along, FromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1000, 1}));
  cMatrix back;
  back.LookAt({0, 0, -2});
  // Straight back, the turn is about Y: X and Z flip while Y stays up. A half turn about X would
  // also face the target, but upside down.
  ExpectMatrixNear(back, FromElements({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), 1e-6f);
  cMatrix same;
  // With the target at the position there is no direction to normalise. The rotation becomes the
  // identity and the translation stays, exactly.
  same.MakeTranslation({1, 2, 3}).LookAt({1, 2, 3});
  ExpectMatrixNear(same, FromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), 0.0f);
}

// --- Matrix operations ---

TEST(MathMatrix, MultiplyAppliesLeftOperandFirst) {
  cMatrix t, r;
  t.MakeTranslation({1, 0, 0});
  r.MakeRotationZ(kPi / 2);
  cMatrix tr;
  t.Multiply(tr, r);
  // t.Multiply(tr, r) stores t * r. The origin moves to (1, 0, 0) and the quarter turn takes it to
  // (0, 1, 0). In r * t the turn leaves the origin in place and only the move shows.
  ExpectVecNear(Transformed(tr, {0, 0, 0}), {0, 1, 0});  // moved, then turned
  ExpectVecNear(Transformed(r * t, {0, 0, 0}), {1, 0, 0});

  cMatrix aliased = t;
  // The output may be either operand. Writing elements straight into it would corrupt values that
  // later rows or columns still read.
  aliased.Multiply(aliased, r);
  ExpectMatrixNear(aliased, tr);
  cMatrix rhsAliased = r;
  t.Multiply(rhsAliased, rhsAliased);
  ExpectMatrixNear(rhsAliased, tr);

  cMatrix by = t;
  // MultiplyBy, RotateZ and RotateAxis all append on the right, so the new rotation acts after
  // what the matrix already does. The axis of length 3 must not scale anything.
  ExpectMatrixNear(by.MultiplyBy(r), tr);
  cMatrix rz = t;
  ExpectMatrixNear(rz.RotateZ(kPi / 2), tr);
  cMatrix ra = t;
  ExpectMatrixNear(ra.RotateAxis({0, 0, 3}, kPi / 2), tr);
}

TEST(MathMatrix, InvertGivesInverse) {
  const cMatrix cases[] = {
      FromElements({2, 0.5f, -1, 0.1f, 0.3f, 3, 0.2f, -0.4f, -1, 0.7f, 4, 0.5f, 5, -6, 7, 1}),
      FromElements({0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}),  // zero diagonal
      cMatrix{}.MakePerspective(1.0f, 0.75f, 1.0f, 100.0f),
  };
  for (const cMatrix& m : cases) {
    cMatrix inv = m;
    // ASSERT leaves the test on failure, since the products below mean nothing without an inverse.
    ASSERT_TRUE(inv.Invert());
    ExpectMatrixNear(m * inv, kIdentityMatrix, 1e-5f);
    ExpectMatrixNear(inv * m, kIdentityMatrix, 1e-5f);
  }
}

TEST(MathMatrix, InvertLeavesSingularMatrixUnchanged) {
  cMatrix zero;
  for (float& e : zero.m) e = 0.0f;
  const cMatrix cases[] = {
      zero,
      FromElements({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1}),  // dependent rows
      cMatrix{}.MakeScaleTranslation({0, 0, 0}, {1, 0, 1}),
      cMatrix{}.ScaleElements(1e-10f),  // determinant 1e-40 is not 0, but its reciprocal overflows
  };
  for (const cMatrix& m : cases) {
    cMatrix copy = m;
    EXPECT_FALSE(copy.Invert());
    // Exact equality shows that failure is found before anything is written back, so a caller can
    // go on using the matrix when Invert returns false.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(copy.m[i], m.m[i]);
  }
}

TEST(MathMatrix, ElementWiseOperations) {
  cMatrix a;
  // Each element equals its own index, so a misplaced one is recognised by its value.
  for (int i = 0; i < 16; ++i) a.m[i] = static_cast<float>(i);
  cMatrix b;
  for (int i = 0; i < 16; ++i) b.m[i] = static_cast<float>(100 * i);

  cMatrix t = a;
  t.Transpose();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[4 * r + c], a.m[4 * c + r]);

  cMatrix sum, diff;
  a.Add(sum, b);
  a.Subtract(diff, b);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(sum.m[i], 101.0f * i);
    EXPECT_EQ(diff.m[i], -99.0f * i);
  }

  const cMatrix scaled = a.ScaledCopy(2.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(scaled.m[i], 2.0f * i);
  EXPECT_EQ(a.m[5], 5.0f);  // the copy only
  cMatrix inPlace = a;
  inPlace.ScaleElements(-1.0f);
  EXPECT_EQ(inPlace.m[15], -15.0f);

  cMatrix rows = a;
  rows.ScaleRows({2, 3, 4});
  // Only the first three elements of rows 0 to 2 are scaled. Row 1 goes from (4, 5, 6, 7) to (12,
  // 15, 18, 7), and row 3, the translation, is untouched.
  const float expected[16] = {0, 2, 4, 3, 12, 15, 18, 7, 32, 36, 40, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rows.m[i], expected[i]) << "element " << i;
}

TEST(MathMatrix, TransformVectors) {
  cMatrix a;
  for (int i = 0; i < 16; ++i) a.m[i] = static_cast<float>(i + 1);
  cVector4 v4{1, 2, 3, 4};
  // Gives (90, 100, 110, 120). With input and output the same object, storing x = 90 before y is
  // computed would spoil y.
  TransformVector4(v4, v4, a);  // in place
  EXPECT_EQ(v4.x, 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);
  EXPECT_EQ(v4.y, 1 * 2 + 2 * 6 + 3 * 10 + 4 * 14);
  EXPECT_EQ(v4.z, 1 * 3 + 2 * 7 + 3 * 11 + 4 * 15);
  EXPECT_EQ(v4.w, 1 * 4 + 2 * 8 + 3 * 12 + 4 * 16);

  cVector3 v{1, 2, 3};
  // The point enters with w = 1, so w comes out as 4 + 16 + 36 + 16 = 72 and x as 51 / 72. A
  // matrix with an affine last column would never exercise this division.
  const float w = 1 * 4 + 2 * 8 + 3 * 12 + 16;
  const cVector3 expected{(1 + 10 + 27 + 13) / w, (2 + 12 + 30 + 14) / w, (3 + 14 + 33 + 15) / w};
  cVector3 out;
  // The address check proves that the returned reference is the output argument itself, which lets
  // calls be nested.
  EXPECT_EQ(&TransformCoord(out, v, a), &out);
  ExpectVecNear(out, expected);
  a.TransformPoint(v, v);
  ExpectVecNear(v, expected);
}

// --- Quaternions ---

TEST(MathQuaternion, FromMatrixRecoversRotation) {
  struct Case { cVector3 axis; float angle; };
  // At a half turn the trace is -1 and w is close to 0, so dividing by w would be useless and the
  // largest of x, y and z has to lead instead. The last two rows also have a negative trace but a
  // w clearly above 0, which checks the signs of the y and z paths.
  const Case cases[] = {
      {{0, 0, 1}, 0.4f},   // positive trace
      {{1, 0, 0}, kPi},    // x largest
      {{0, 1, 0}, kPi},    // y largest
      {{0, 0, 1}, kPi},    // z largest
      {{1, 1, 0}, kPi},    // x and y tie: x is chosen
      {{1, -2, 0.5f}, 2.8f},
      {{-0.2f, 1, 3}, 3.0f},
  };
  for (const Case& c : cases) {
    const cVector3 n = c.axis / c.axis.Length();
    const float s = std::sin(c.angle / 2);
    const cQuaternion expected{n.x * s, n.y * s, n.z * s, std::cos(c.angle / 2)};
    cMatrix m;
    m.MakeRotationAxis(c.axis, c.angle);
    cQuaternion q;
    q.FromMatrix(m);
    // q and -q are the same rotation
    const float dot = q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w;
    // Brings q to the same side as the expected quaternion before comparing. The round trip below
    // needs no such step, because a rotation matrix is built from products of two components and
    // the sign cancels.
    const float sign = dot < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, expected.x, 1e-4f);
    EXPECT_NEAR(sign * q.y, expected.y, 1e-4f);
    EXPECT_NEAR(sign * q.z, expected.z, 1e-4f);
    EXPECT_NEAR(sign * q.w, expected.w, 1e-4f);
    cMatrix back;
    back.FromQuaternion(q);
    ExpectMatrixNear(back, m, 1e-4f);
  }
}

TEST(MathQuaternion, SlerpFollowsTheShorterArc) {
  auto aboutZ = [](float angle) { return cQuaternion{0, 0, std::sin(angle / 2), std::cos(angle / 2)}; };
  const cQuaternion a = aboutZ(0.0f);
  const cQuaternion b = aboutZ(kPi / 2);
  struct Case { float t, angle; };
  // The quarter step matters: normalised linear blending would agree at 0, 0.5 and 1 but reach
  // about 21.6 degrees instead of 22.5 at t = 0.25.
  for (const Case& c : {Case{0, 0}, Case{1, kPi / 2}, Case{0.5f, kPi / 4}, Case{0.25f, kPi / 8}}) {
    cQuaternion out;
    a.Slerp(out, b, c.t);
    const cQuaternion e = aboutZ(c.angle);
    EXPECT_NEAR(out.z, e.z, 1e-5f);
    EXPECT_NEAR(out.w, e.w, 1e-5f);
  }

  // -b is b's rotation: the path must not go the long way round.
  const cQuaternion negB{-b.x, -b.y, -b.z, -b.w};
  cQuaternion out;
  a.Slerp(out, negB, 0.5f);
  const cQuaternion mid = aboutZ(kPi / 4);
  // Compared without a sign correction, so the result must stay on the side of the starting
  // quaternion as well as take the short way.
  EXPECT_NEAR(out.z, mid.z, 1e-5f);
  EXPECT_NEAR(out.w, mid.w, 1e-5f);

  // q against -q: q's rotation throughout, no spin.
  const cQuaternion q = aboutZ(1.0f);
  const cQuaternion negQ{-q.x, -q.y, -q.z, -q.w};
  for (float t : {0.0f, 0.3f, 1.0f}) {
    q.Slerp(out, negQ, t);
    EXPECT_NEAR(out.z, q.z, 1e-6f);
    EXPECT_NEAR(out.w, q.w, 1e-6f);
  }

  // Identical inputs take the linear weights; aliasing out with this works.
  cQuaternion self = q;
  self.Slerp(self, q, 0.7f);
  EXPECT_NEAR(self.z, q.z, 1e-6f);
  EXPECT_NEAR(self.w, q.w, 1e-6f);

  // Not renormalised: linear weights of two unnormalised equal quaternions.
  const cQuaternion big{0, 0, 0, 2};
  // The dot product is 4, for which acos has no value. The linear weights give 0.5 * 2 + 0.5 * 2 =
  // 2, so the length is carried through.
  big.Slerp(out, big, 0.5f);
  EXPECT_FLOAT_EQ(out.w, 2.0f);
}

// --- Bounding boxes ---

TEST(MathBoundingBox, EmptyGrowsToContainPoints) {
  const cBoundingBox empty;
  // Minimum above maximum marks a box as empty. Thanks to these extremes the first point replaces
  // both corners without a special case.
  EXPECT_EQ(empty.m_min, (cVector3{FLT_MAX, FLT_MAX, FLT_MAX}));
  EXPECT_EQ(empty.m_max, (cVector3{-FLT_MAX, -FLT_MAX, -FLT_MAX}));
  EXPECT_TRUE(empty.IsEmpty());

  cBoundingBox box;
  box.AddPoint({1, -2, 3});
  EXPECT_EQ(box.m_min, (cVector3{1, -2, 3}));
  EXPECT_EQ(box.m_max, (cVector3{1, -2, 3}));
  // A single point makes a box of zero size, which still counts as not empty.
  EXPECT_FALSE(box.IsEmpty());
  box.AddPoint({0, 5, 3});
  EXPECT_EQ(box.m_min, (cVector3{0, -2, 3}));
  EXPECT_EQ(box.m_max, (cVector3{1, 5, 3}));

  cBoundingBox other;
  // The points are no ready-made corners: each axis is sorted on its own, so the minimum takes x
  // and y from the second point and z from the first.
  other.FromPoints({4, 4, 4}, {-1, 0, 9});
  EXPECT_EQ(other.m_min, (cVector3{-1, 0, 4}));
  EXPECT_EQ(other.m_max, (cVector3{4, 4, 9}));
  // Extending by an empty box must change nothing, as its extremes lose every minimum and maximum
  // comparison.
  box.Extend(other).Extend(cBoundingBox{});
  EXPECT_EQ(box.m_min, (cVector3{-1, -2, 3}));
  EXPECT_EQ(box.m_max, (cVector3{4, 5, 9}));
}

TEST(MathBoundingBox, CornerOrder) {
  const cBoundingBox box({0, 0, 0}, {1, 2, 3});
  // The order is the minimum, then one axis at its maximum (z, x, y), then two (xy, xz, yz), then
  // the maximum. The unequal sides 1, 2 and 3 keep the axes apart.
  const cVector3 expected[] = {{0, 0, 0}, {0, 0, 3}, {1, 0, 0}, {0, 2, 0},
                               {1, 2, 0}, {1, 0, 3}, {0, 2, 3}, {1, 2, 3}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(box.GetCorner(i), expected[i]) << "corner " << i;
  // An index past the end falls back to the last corner rather than reading outside the box.
  EXPECT_EQ(box.GetCorner(8), expected[7]);
  EXPECT_EQ(box.GetCorner(1000), expected[7]);
}

TEST(MathBoundingBox, TransformBoundsTheCorners) {
  cMatrix m;
  // Turned first, then moved: (x, y) becomes (10 - y, x). With y from 0 to 2 and x from 0 to 1 the
  // new box spans 8 to 10 in x and 0 to 1 in y.
  m.MakeRotationZ(kPi / 2).MultiplyBy(cMatrix{}.MakeTranslation({10, 0, 0}));
  cBoundingBox box({0, 0, 0}, {1, 2, 3});
  box.Transform(m);
  ExpectVecNear(box.m_min, {8, 0, 0});
  ExpectVecNear(box.m_max, {10, 1, 3});

  cBoundingBox empty;
  // The extremes of an empty box are markers, not positions, and must not go through the matrix.
  empty.Transform(m);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.m_min.x, FLT_MAX);
}

TEST(MathBoundingBox, HitByRayTestsTheSegment) {
  const cBoundingBox box({-1, -1, -1}, {1, 1, 1});
  struct Case { cVector3 origin, direction; bool hit; const char* name; };
  // The ray ends at origin + direction, so length matters: from -5, a step of 3.9 stops at -1.1
  // while 4 touches the face at -1. The diagonal row runs from (-3, 0) to (-1, 3). Its extent
  // overlaps the box on every axis, so only a test across the segment's direction rejects it.
  const Case cases[] = {
      {{-5, 0, 0}, {10, 0, 0}, true, "through"},
      {{-5, 0, 0}, {3.9f, 0, 0}, false, "ends just before"},
      {{-5, 0, 0}, {4, 0, 0}, true, "ends on the face"},
      {{1.1f, 0, 0}, {5, 0, 0}, false, "starts just after (box behind)"},
      {{-5, 2, 0}, {10, 0, 0}, false, "passes above"},
      {{-5, 1, 0}, {10, 0, 0}, true, "grazes the top face"},
      {{0.5f, 0.5f, 0.5f}, {0.1f, 0, 0}, true, "inside"},
      {{-3, 0, 0}, {2, 3, 0}, false, "diagonal past the corner (cross axis)"},
      {{0, 0, 0}, {0, 0, 0}, true, "zero direction at the centre"},
      {{1, 1, 1}, {0, 0, 0}, true, "zero direction on a corner"},
      {{1.001f, 0, 0}, {0, 0, 0}, false, "zero direction outside"},
  };
  for (const Case& c : cases) EXPECT_EQ(box.HitByRay({c.origin, c.direction}), c.hit) << c.name;
}

TEST(MathBoundingBox, IntersectRayGivesEntryOrExitDistance) {
  const cBoundingBox box({-1, -1, -1}, {1, 1, 1});
  struct Case { cVector3 origin, direction; bool hit; float t; const char* name; };
  // Unlike HitByRay, this treats the ray as an endless line. From x = 5 heading away, the box is
  // crossed at t = -6 and -4, and the call reports a hit with -4, so a caller that wants only what
  // lies ahead must check the sign of t.
  const Case cases[] = {
      {{-5, 0, 0}, {2, 0, 0}, true, 2.0f, "entry in units of the direction"},
      {{0, 0, 5}, {0, 0, -1}, true, 4.0f, "from +z"},
      {{0, 0, 0}, {1, 0, 0}, true, 1.0f, "from inside: exit"},
      {{5, 0, 0}, {1, 0, 0}, true, -4.0f, "box behind: negative exit"},
      {{-5, 2, 0}, {1, 0, 0}, false, 0, "misses above"},
      {{-5, 1, 0}, {1, 0, 0}, true, 4.0f, "origin on a slab face, parallel to it"},
      {{-5, -5, 0}, {1, 1, 0}, true, 4.0f, "diagonal through an edge"},
      {{-5, 0, 3}, {1, 0, -0.1f}, false, 0, "misses in z"},
      {{-5, 0, 0}, {-0.0f, 1, 0}, false, 0, "negative zero direction outside the slab"},
  };
  for (const Case& c : cases) {
    // An arbitrary marker: a miss must leave t as the caller set it.
    float t = 123.0f;
    EXPECT_EQ(box.IntersectRay({c.origin, c.direction}, t), c.hit) << c.name;
    EXPECT_NEAR(t, c.hit ? c.t : 123.0f, kTol) << c.name;
  }
}

// --- Planes and frustums ---

TEST(MathPlane, FromPointsAndNormalize) {
  cPlane p;
  // The normal is the cross product of the edges from the first point, here +Z, so the order of
  // the points decides which side Evaluate reports as positive.
  p.FromPoints({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
  EXPECT_FLOAT_EQ(p.a, 0.0f);
  EXPECT_FLOAT_EQ(p.b, 0.0f);
  EXPECT_FLOAT_EQ(p.c, 1.0f);
  EXPECT_FLOAT_EQ(p.d, -2.0f);
  EXPECT_GT(p.Evaluate({0, 0, 3}), 0.0f);

  cPlane scaled{0, 3, 4, 10};
  scaled.Normalize();
  EXPECT_FLOAT_EQ(scaled.b, 0.6f);
  EXPECT_FLOAT_EQ(scaled.c, 0.8f);
  // d is divided by the normal's length 5 along with a, b and c. Otherwise the plane would move.
  EXPECT_FLOAT_EQ(scaled.d, 2.0f);

  cPlane tiny{0.000001f, 0, 0, 5};
  tiny.Normalize();
  EXPECT_EQ(tiny.a, 0.000001f);
  EXPECT_EQ(tiny.d, 5.0f);
}

TEST(MathPlane, IntersectRay) {
  const cPlane p{0, 0, 1, -2};  // z = 2
  struct Case { cVector3 origin, direction; bool hit; float t; };
  // t is the signed distance to the plane over the speed along its normal, as in 2 / 4 = 0.5. A
  // false result does not mean t is unchanged: only the parallel case leaves it alone.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, true, 2.0f},
      {{0, 0, 0}, {0, 0, 4}, true, 0.5f},
      {{0, 0, 4}, {0, 0, 1}, false, -2.0f},  // behind: t still stored
      {{0, 0, 2}, {1, 0, 1}, false, 0.0f},   // on the plane: t = 0 is no hit
      {{0, 0, 0}, {1, 0, 0.00009f}, false, 123.0f},  // parallel within 0.0001: t untouched
  };
  for (const Case& c : cases) {
    float t = 123.0f;
    EXPECT_EQ(p.IntersectRay({c.origin, c.direction}, t), c.hit);
    EXPECT_NEAR(t, c.t, kTol);
  }
}

TEST(MathFrustum, FromMatrixPlaneOrder) {
  cMatrix m;
  // Consecutive numbers give each column its own values, so a swapped column or sign changes the
  // result.
  for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i + 1);
  cFrustum f;
  f.FromMatrix(m);
  // Column j is (m[j], m[j + 4], m[j + 8], m[j + 12]): (1 5 9 13), (2 6 10 14), (3 7 11 15), (4 8 12 16).
  const float expected[6][4] = {
      {5, 13, 21, 29},  // left = column 3 + column 0
      {3, 3, 3, 3},     // right = column 3 - column 0
      {2, 2, 2, 2},     // top = column 3 - column 1
      {6, 14, 22, 30},  // bottom = column 3 + column 1
      {1, 1, 1, 1},     // far = column 3 - column 2
      {3, 7, 11, 15},   // near = column 2
  };
  // The planes are expected exactly as the columns combine, without normalising: the right plane
  // stays (3, 3, 3, 3). The near plane is column 2 alone because depth starts at 0, not at -w.
  for (int i = 0; i < cFrustum::kPlaneCount; ++i) {
    const cPlane& p = f.m_planes[i];
    EXPECT_EQ(p.a, expected[i][0]) << "plane " << i;
    EXPECT_EQ(p.b, expected[i][1]) << "plane " << i;
    EXPECT_EQ(p.c, expected[i][2]) << "plane " << i;
    EXPECT_EQ(p.d, expected[i][3]) << "plane " << i;
  }
}

TEST(MathFrustum, IsBoxVisible) {
  cMatrix proj;
  // With a right angle and equal sides the view is bounded by |x| = z and |y| = z. The box at x
  // from 20 to 22 with z up to 12 is therefore outside, while the one at 5 to 7 has corners on
  // both sides.
  proj.MakePerspective(kPi / 2, 1.0f, 1.0f, 100.0f);  // view along +Z from the origin
  cFrustum f;
  f.FromMatrix(proj);
  struct Case { cVector3 min, max; bool visible; const char* name; };
  const Case cases[] = {
      {{-1, -1, 10}, {1, 1, 12}, true, "ahead"},
      {{-1, -1, -5}, {1, 1, -2}, false, "behind"},
      {{-1, -1, 0}, {1, 1, 2}, true, "crossing the near plane"},
      {{-1, -1, 150}, {1, 1, 160}, false, "beyond far"},
      {{20, -1, 10}, {22, 1, 12}, false, "right of the view"},
      {{-22, -1, 10}, {-20, 1, 12}, false, "left of the view"},
      {{-1, 20, 10}, {1, 22, 12}, false, "above"},
      {{-1, -22, 10}, {1, -20, 12}, false, "below"},
      {{5, -1, 5}, {7, 1, 7}, true, "crossing the right plane"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.IsBoxVisible(cBoundingBox(c.min, c.max)), c.visible) << c.name;
}

// --- Polygons ---

TEST(MathPolygon, PointInPolygon) {
  const cVector3 square[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  const cVector3 diamond[] = {{0, -2, 0}, {2, 0, 0}, {0, 2, 0}, {-2, 0, 0}};
  // A concave "U": the notch (1..3, 2..4) is outside.
  const cVector3 u[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {3, 4, 0},
                        {3, 2, 0}, {1, 2, 0}, {1, 4, 0}, {0, 4, 0}};
  struct Case { const cVector3* poly; int n; cVector3 p; bool inside; bool onBoundary; const char* name; };
  // The rows level with vertices guard the crossing count: at y = 0 the diamond's corner (2, 0)
  // belongs to two edges, and counting both would make the centre look outside. Along the notch
  // floor a whole edge lies on the scan line.
  const Case cases[] = {
      {square, 4, {2, 2, 0}, true, false, "square centre"},
      {square, 4, {5, 2, 0}, false, false, "right of square"},
      {square, 4, {-1, 2, 0}, false, false, "left of square"},
      {square, 4, {2, 2, 7}, true, false, "z ignored away from vertices"},
      {square, 4, {4, 2, 0}, false, true, "on a vertical edge"},
      {square, 4, {0, 0, 0}, false, true, "on a vertex"},
      {diamond, 4, {1, 1, 0}, false, true, "on a slanted edge"},
      {diamond, 4, {0, 0, 0}, true, false, "scan line through two vertices"},
      {diamond, 4, {-3, 0, 0}, false, false, "left, scan line through two vertices"},
      {diamond, 4, {0, 1.9f, 0}, true, false, "near the top vertex"},
      {u, 8, {2, 3, 0}, false, false, "in the notch"},
      {u, 8, {0.5f, 3, 0}, true, false, "left arm"},
      {u, 8, {2, 1, 0}, true, false, "base"},
      {u, 8, {-1, 2, 0}, false, false, "scan line along the notch floor"},
      {u, 8, {0.5f, 2, 0}, true, false, "inside, scan line along the notch floor"},
  };
  for (const Case& c : cases) {
    for (bool boundaryCounts : {false, true}) {
      // The flag decides only for points on an edge or vertex. Points clearly inside or outside
      // must give the same answer for both settings.
      const bool expected = c.onBoundary ? boundaryCounts : c.inside;
      EXPECT_EQ(IsPointInPolygon(c.poly, c.n, c.p, boundaryCounts), expected)
          << c.name << " " << boundaryCounts;
    }
  }
}

TEST(MathPolygon, FewerThanThreeVerticesIsNeverInside) {
  const cVector3 pts[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
  for (int n : {-1, 0, 1, 2}) {
    // (0, 0) is a vertex and boundaries count, so only the check on the number of vertices can
    // turn this into false.
    EXPECT_FALSE(IsPointInPolygon(pts, n, {0, 0, 0}, true)) << n;
    EXPECT_FALSE(IsPointInPolygon(pts, n, {3, 1, 0}, true)) << n;
    float t = 123.0f;
    EXPECT_FALSE(IntersectRayPolygon(pts, n, {{3, 1, -5}, {0, 0, 1}}, t)) << n;
    EXPECT_EQ(t, 123.0f);
  }
  EXPECT_FALSE(IsPointInPolygon(nullptr, 3, {0, 0, 0}, true));
  // The same point and array succeed with three vertices, which shows that the refusals above come
  // from the count.
  EXPECT_TRUE(IsPointInPolygon(pts, 3, {3, 1, 0}, false));
}

TEST(MathPolygon, IntersectRayPolygon) {
  // Square in the plane z = 1.
  const cVector3 square[] = {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}};
  struct Case { cVector3 origin, direction; bool hit; float t; const char* name; };
  // As with the plane test, t is stored once the plane is reached, even when the point is outside
  // the polygon or behind the origin. Edges do not count as hits: the ray through (4, 2) misses.
  const Case cases[] = {
      {{2, 2, -1}, {0, 0, 1}, true, 2.0f, "straight through"},
      {{2, 2, 3}, {0, 0, -4}, true, 0.5f, "from the other side"},
      {{-2, 2, 0}, {2, 0, 0.5f}, true, 2.0f, "slanted"},
      {{6, 2, -1}, {0, 0, 1}, false, 2.0f, "outside the polygon"},
      {{4, 2, -1}, {0, 0, 1}, false, 2.0f, "on an edge"},
      {{2, 2, 3}, {0, 0, 1}, false, -2.0f, "behind the origin"},
      {{2, 2, 0}, {1, 0, 0.00005f}, false, 123.0f, "parallel"},
  };
  for (const Case& c : cases) {
    float t = 123.0f;
    EXPECT_EQ(IntersectRayPolygon(square, 4, {c.origin, c.direction}, t), c.hit) << c.name;
    EXPECT_NEAR(t, c.t, kTol) << c.name;
  }

  // The first three vertices lie on one line and span no plane, so a miss is expected with t
  // untouched, even though (0.5, 0.2) is within the outline.
  const cVector3 collinear[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}};
  float t = 123.0f;
  EXPECT_FALSE(IntersectRayPolygon(collinear, 4, {{0.5f, 0.2f, -1}, {0, 0, 1}}, t));
  EXPECT_EQ(t, 123.0f);
}

// --- Random numbers ---

TEST(MathRandom, RecurrenceFromSeed) {
  for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    SeedRandom(seed);
    uint32_t state = seed;
    for (int i = 0; i < 5; ++i) {
      // The test runs its own copy of the recurrence, with uint32_t wrapping at 2^32. Comparing
      // five draws shows that the full state is carried on, not just the 15 bits returned.
      state = state * 214013u + 2531011u;
      EXPECT_EQ(Rand(), static_cast<int>((state >> 16) & 0x7FFF)) << seed << " draw " << i;
    }
  }
  SeedRandom(1);
  // From seed 1 the state becomes 214013 + 2531011 = 2745024, and its bits from 16 up give 41.
  EXPECT_EQ(Rand(), 41);
  EXPECT_EQ(Rand(), 18467);
  EXPECT_EQ(Rand(), 6334);
}

TEST(MathRandom, UnitReachesBothEnds) {
  // SeedBefore picks the seed so that the very next draw lands on the wanted state. Bits 16 to 30
  // are all set here, so the draw is 32767 and 32767 / 32767 is exactly 1.
  SeedRandom(SeedBefore(0x7FFF0000u));
  EXPECT_EQ(RandomUnit(), 1.0f);
  SeedRandom(SeedBefore(0x8000FFFFu));  // bit 31 and the low bits are not part of the result
  EXPECT_EQ(RandomUnit(), 0.0f);
  SeedRandom(SeedBefore(0x40000000u));
  EXPECT_EQ(RandomUnit(), 16384.0f / 32767.0f);
}

TEST(MathRandom, FloatSpansTheRangeAndDrawsOnlyForAnOpenOne) {
  SeedRandom(SeedBefore(0x7FFF0000u));
  EXPECT_EQ(RandomFloat(-1.0f, 1.0f), 1.0f);
  SeedRandom(SeedBefore(0x40000000u));
  // The middle draw gives 16384 / 32767 of the width 4 on top of 2, a little above 4. The upper
  // end can be reached, as the check before this one shows.
  EXPECT_EQ(RandomFloat(2.0f, 6.0f), 2.0f + 16384.0f / 32767.0f * 4.0f);
  // An empty or reversed range gives its start and leaves the generator where it was.
  SeedRandom(7);
  EXPECT_EQ(RandomFloat(3.0f, 3.0f), 3.0f);
  EXPECT_EQ(RandomFloat(5.0f, -5.0f), 5.0f);
  // If either call above had drawn a number, this would be a later value than the first one after
  // seeding with 7.
  const int next = Rand();
  SeedRandom(7);
  EXPECT_EQ(Rand(), next);
}

TEST(MathRandom, StatePerThreadStartsAtOne) {
  SeedRandom(999);
  int first = -1;
  // A new thread begins as if seeded with 1, whatever this thread did, so its first draw is 41.
  // The join makes it fine to read first afterwards, and the initial -1 lies outside the range of
  // Rand.
  std::thread([&first] { first = Rand(); }).join();
  EXPECT_EQ(first, 41);
  // This thread's state was not disturbed.
  uint32_t state = 999u * 214013u + 2531011u;
  EXPECT_EQ(Rand(), static_cast<int>((state >> 16) & 0x7FFF));
}

TEST(MathRandom, TimeSeedStaysInRange) {
  SeedRandom();
  for (int i = 0; i < 1000; ++i) {
    // The seed is not known to the test here, so only the range of a 15-bit result can be checked.
    const int r = Rand();
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 32767);
  }
}
