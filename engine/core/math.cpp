/*
 * Implements vector, quaternion, matrix, box, plane, frustum and polygon operations plus a small
 * random generator. Matrix builders start from the identity and fill in elements; the Rotate
 * methods and LookAt build a rotation and multiply it on the right through Multiply. Points go
 * through TransformCoord, which box transforms also use for their corners. Ray queries report a
 * parameter t in units of the ray's direction, and IntersectRayPolygon turns it into a hit point
 * for the crossing test. The only mutable state outside the objects is the random state, one per
 * thread.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cfloat>
#include <ctime>
#include <limits>

namespace {

// Shared by vector and plane normalisation as a minimum length, and by IsPointInPolygon as the x
// distance that counts as lying on an edge.
constexpr float kNormalizeEpsilon = 0.00001f;
// Compared with the dot product of a plane normal and an undivided ray direction, so the angle it
// stands for narrows as the direction gets longer.
constexpr float kParallelEpsilon = 0.0001f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One slab of the box-ray test. A zero direction component keeps the whole line inside the slab
// when the origin lies in it (faces included) and misses otherwise; dividing by zero instead would
// give NaN bounds for an origin on a face.
bool SlabBounds(float origin, float dir, float lo, float hi, float& tmin, float& tmax) {
  if (dir == 0.0f) {
    if (origin < lo || origin > hi) return false;
    tmin = -kInfinity;
    tmax = kInfinity;
    return true;
  }
  // The sign of dir decides which face is met first, keeping tmin <= tmax. Origin 5, dir -2 and
  // slab 1..3 give tmin = (3 - 5) / -2 = 1 and tmax = (1 - 5) / -2 = 2.
  if (dir > 0.0f) {
    tmin = (lo - origin) / dir;
    tmax = (hi - origin) / dir;
  } else {
    tmin = (hi - origin) / dir;
    tmax = (lo - origin) / dir;
  }
  return true;
}

thread_local uint32_t t_randomState = 1;

}  // namespace

// --- cVector3 ---

cVector3& cVector3::Normalize() {
  const float length = Length();
  // Callers can't count on unit length afterwards: a vector of length 0.000005 comes back as it
  // was, which avoids dividing by zero.
  if (length > kNormalizeEpsilon) *this /= length;
  return *this;
}

float cVector3::AngleTo(const cVector3& other) const {
  // Same angle as acos(dot / (|a| |b|)), but exact near 0 and pi where acos loses half the digits
  // (and goes NaN when rounding pushes the cosine past 1); 0 for a zero vector.
  if (LengthSquared() == 0.0f || other.LengthSquared() == 0.0f) return 0.0f;
  // The cross length is |a||b| sin and the dot is |a||b| cos, so the lengths cancel and neither
  // vector needs normalising. (1,0,0) and (0,2,0) give atan2(2, 0), a quarter turn.
  return std::atan2(Cross(*this, other).Length(), Dot(*this, other));
}

// --- cQuaternion ---

cQuaternion& cQuaternion::Slerp(cQuaternion& out, const cQuaternion& other, float t) const {
  float cosAngle = x * other.x + y * other.y + z * other.z + w * other.w;
  float sign = 1.0f;
  // q and -q are the same rotation, so a negative dot means the long way round. Taking the
  // absolute cosine here and negating the second weight below picks the shorter arc.
  if (cosAngle < 0.0f) {
    cosAngle = -cosAngle;
    sign = -1.0f;
  }
  float w0;
  float w1;
  // Nearly equal inputs make sinAngle approach 0, so the division below would blow up; linear
  // weights are indistinguishable there. This branch also catches a cosine rounded above 1, which
  // would make the square root NaN.
  if (1.0f - cosAngle <= FLT_EPSILON) {
    w0 = 1.0f - t;
    w1 = t;
  } else {
    const float sinAngle = std::sqrt(1.0f - cosAngle * cosAngle);
    const float angle = std::atan2(sinAngle, cosAngle);
    // Both inputs at right angles (dot 0) with t = 0.5 give sin 45 / 1 = 0.707 for each weight,
    // which keeps the blend of unit inputs at unit length.
    w0 = std::sin((1.0f - t) * angle) / sinAngle;
    w1 = std::sin(t * angle) / sinAngle;
  }
  w1 *= sign;
  // Built in full before the write, because out may be this or other and each component still
  // reads both.
  const cQuaternion r{w0 * x + w1 * other.x, w0 * y + w1 * other.y, w0 * z + w1 * other.z,
                      w0 * w + w1 * other.w};
  out = r;
  return out;
}

cQuaternion& cQuaternion::FromMatrix(const cMatrix& matrix) {
  const float* m = matrix.m;
  const float trace = m[0] + m[5] + m[10];
  // For a rotation the trace is 4w² - 1, so a positive trace means |w| > 0.5 and the division by
  // 4w is well conditioned. Otherwise w may be near 0 and a vector component is solved first.
  if (trace > 0.0f) {
    w = std::sqrt(trace + 1.0f) * 0.5f;
    const float f = 1.0f / (4.0f * w);
    x = (m[6] - m[9]) * f;
    y = (m[8] - m[2]) * f;
    z = (m[1] - m[4]) * f;
    return *this;
  }
  // Largest diagonal element; a tie between x and y goes to x, z must be strictly largest.
  int i = 0;
  if (m[5] > m[0]) i = 1;
  // m[5 * i] is diagonal element i, so z is compared with the winner of x and y.
  if (m[10] > m[5 * i]) i = 2;
  // j and k follow i cyclically, which keeps the sign of the w formula right for each choice of i.
  const int j = (i + 1) % 3;
  const int k = (i + 2) % 3;
  auto at = [m](int r, int c) { return m[4 * r + c]; };
  float q[3];
  // A half turn about Z has diagonal (-1, -1, 1): i = 2, q[2] = sqrt(1 + 1 + 1 + 1) * 0.5 = 1, and
  // w comes out as 0.
  q[i] = std::sqrt(1.0f + at(i, i) - at(j, j) - at(k, k)) * 0.5f;
  const float f = 1.0f / (4.0f * q[i]);
  q[j] = (at(i, j) + at(j, i)) * f;
  q[k] = (at(i, k) + at(k, i)) * f;
  w = (at(j, k) - at(k, j)) * f;
  x = q[0];
  y = q[1];
  z = q[2];
  return *this;
}

// --- cMatrix builders ---

cMatrix& cMatrix::MakeIdentity() { return *this = kIdentityMatrix; }

cMatrix& cMatrix::MakeTranslation(const cVector3& t) {
  *this = kIdentityMatrix;
  m[12] = t.x;
  m[13] = t.y;
  m[14] = t.z;
  return *this;
}

cMatrix& cMatrix::MakeScaleTranslation(const cVector3& t, const cVector3& s) {
  // Must come first, since it resets the whole matrix and would wipe the scale. The result scales
  // before it translates: x = 1 with scale 2 and translation 5 lands at 7.
  MakeTranslation(t);
  m[0] = s.x;
  m[5] = s.y;
  m[10] = s.z;
  return *this;
}

cMatrix& cMatrix::MakeRotationZ(float angle) {
  *this = kIdentityMatrix;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // Row 0 is where +X goes, so a positive quarter turn (c = 0, s = 1) takes +X to +Y.
  m[0] = c;
  m[1] = s;
  m[4] = -s;
  m[5] = c;
  return *this;
}

cMatrix& cMatrix::MakeRotationAxis(const cVector3& axis, float angle) {
  *this = kIdentityMatrix;
  const float length = axis.Length();
  // A zero axis has no direction to turn about; scaling by cos angle would not be a rotation.
  if (!(length > 0.0f)) return *this;
  const cVector3 n = axis / length;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float t = 1.0f - c;
  // Axis-angle formula laid out for row vectors: the sine terms carry the opposite signs to the
  // column-vector form. With n = (0,0,1) it reduces to the elements MakeRotationZ writes.
  m[0] = t * n.x * n.x + c;
  m[1] = t * n.x * n.y + s * n.z;
  m[2] = t * n.x * n.z - s * n.y;
  m[4] = t * n.x * n.y - s * n.z;
  m[5] = t * n.y * n.y + c;
  m[6] = t * n.y * n.z + s * n.x;
  m[8] = t * n.x * n.z + s * n.y;
  m[9] = t * n.y * n.z - s * n.x;
  m[10] = t * n.z * n.z + c;
  return *this;
}

cMatrix& cMatrix::FromQuaternion(const cQuaternion& q) {
  *this = kIdentityMatrix;
  // Assumes a unit quaternion, as nothing here divides by its length. The off-diagonal signs match
  // cQuaternion::FromMatrix: m[6] - m[9] is 4xw, from which that method recovers x.
  m[0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
  m[1] = 2.0f * (q.x * q.y + q.z * q.w);
  m[2] = 2.0f * (q.x * q.z - q.y * q.w);
  m[4] = 2.0f * (q.x * q.y - q.z * q.w);
  m[5] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
  m[6] = 2.0f * (q.y * q.z + q.x * q.w);
  m[8] = 2.0f * (q.x * q.z + q.y * q.w);
  m[9] = 2.0f * (q.y * q.z - q.x * q.w);
  m[10] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
  return *this;
}

cMatrix& cMatrix::MakePerspective(float fovY, float k, float zNear, float zFar) {
  *this = kIdentityMatrix;
  // fovY is the full vertical angle in radians, so half of it gives the cotangent scale.
  const float f = 1.0f / std::tan(fovY * 0.5f);
  m[0] = f * k;
  m[5] = f;
  m[10] = zFar / (zFar - zNear);
  // Copies view z into w, so the later divide shrinks distant points. With near 1 and far 3, m[10]
  // = 1.5 and m[14] = -1.5: z = 1 gives 0, z = 2 gives 1.5 / 2 = 0.75 and z = 3 gives 1. zNear and
  // zFar must differ.
  m[11] = 1.0f;
  m[14] = -zNear * zFar / (zFar - zNear);
  m[15] = 0.0f;
  return *this;
}

cMatrix& cMatrix::MakeOrthoOffCenter(float left, float right, float bottom, float top, float zNear,
                                     float zFar) {
  *this = kIdentityMatrix;
  // Maps left..right to -1..1. For 0..800, m[0] = 0.0025 and m[12] = -1, so x = 800 gives 1. w
  // stays 1, so depth is linear, and each pair of bounds must differ.
  m[0] = 2.0f / (right - left);
  m[5] = 2.0f / (top - bottom);
  m[10] = 1.0f / (zFar - zNear);
  m[12] = (left + right) / (left - right);
  m[13] = (top + bottom) / (bottom - top);
  m[14] = zNear / (zNear - zFar);
  return *this;
}

cMatrix& cMatrix::LookAt(const cVector3& target) {
  // Read before the reset to identity, which clears the translation.
  const cVector3 position = GetTranslation();
  *this = kIdentityMatrix;
  m[12] = position.x;
  m[13] = position.y;
  m[14] = position.z;

  cVector3 dir = target - position;
  dir.Normalize();
  const cVector3 zAxis{0.0f, 0.0f, 1.0f};
  const float angle = zAxis.AngleTo(dir);
  // Z x dir turns +Z onto dir; the opposite order would turn it onto dir mirrored about the Z axis.
  cVector3 axis = Cross(zAxis, dir);
  // The cross product vanishes when dir is along +Z or -Z, or is zero. At angle 0 the axis doesn't
  // matter; for -Z the angle is pi, and a half turn about Y, which is perpendicular to Z, takes +Z
  // to -Z.
  if (axis.Length() == 0.0f) axis = {0.0f, 1.0f, 0.0f};

  cMatrix rotation;
  rotation.MakeRotationAxis(axis, angle);
  MultiplyBy(rotation);
  // Multiplying on the right also swung the translation around the world origin, so it is put
  // back.
  m[12] = position.x;
  m[13] = position.y;
  m[14] = position.z;
  return *this;
}

// --- cMatrix operations ---

cMatrix& cMatrix::Multiply(cMatrix& out, const cMatrix& rhs) const {
  // A separate result is needed because MultiplyBy passes this as out, and writing in place would
  // destroy elements that later sums still read.
  cMatrix r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      r.m[4 * row + col] = m[4 * row + 0] * rhs.m[col] + m[4 * row + 1] * rhs.m[4 + col] +
                           m[4 * row + 2] * rhs.m[8 + col] + m[4 * row + 3] * rhs.m[12 + col];
    }
  }
  out = r;
  return out;
}

cMatrix& cMatrix::RotateZ(float angle) {
  cMatrix rotation;
  rotation.MakeRotationZ(angle);
  // The rotation applies after the existing transform and about the world origin, so the
  // translation turns too: (1,0,0) after a quarter turn becomes (0,1,0).
  return MultiplyBy(rotation);
}

cMatrix& cMatrix::RotateAxis(const cVector3& axis, float angle) {
  cMatrix rotation;
  rotation.MakeRotationAxis(axis, angle);
  return MultiplyBy(rotation);
}

bool cMatrix::Invert() {
  // Cofactors from the 2x2 minors of the top and bottom row pairs. Kept in float so that overflow
  // is IEEE infinity rather than an out-of-range conversion.
  const float* a = m;

  // s0..s5 take column pairs 01, 02, 03, 12, 13, 23 of rows 0 and 1; c0..c5 take the same pairs of
  // rows 2 and 3. The determinant joins complementary pairs, such as s0 (01) with c5 (23), so the
  // numbering has to stay in step.
  const float s0 = a[0] * a[5] - a[4] * a[1];
  const float s1 = a[0] * a[6] - a[4] * a[2];
  const float s2 = a[0] * a[7] - a[4] * a[3];
  const float s3 = a[1] * a[6] - a[5] * a[2];
  const float s4 = a[1] * a[7] - a[5] * a[3];
  const float s5 = a[2] * a[7] - a[6] * a[3];
  const float c5 = a[10] * a[15] - a[14] * a[11];
  const float c4 = a[9] * a[15] - a[13] * a[11];
  const float c3 = a[9] * a[14] - a[13] * a[10];
  const float c2 = a[8] * a[15] - a[12] * a[11];
  const float c1 = a[8] * a[14] - a[12] * a[10];
  const float c0 = a[8] * a[13] - a[12] * a[9];

  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (det == 0.0f) return false;
  const float inv = 1.0f / det;
  // Catches a determinant too small to invert, such as 1e-39, whose reciprocal overflows a float,
  // and also a NaN determinant, which passes the zero test above.
  if (!std::isfinite(inv)) return false;

  // a aliases m, so all 16 results are finished before the first one is stored.
  const float r[16] = {
      (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv,
      (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv,
      (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv,
      (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv,

      (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv,
      (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv,
      (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv,
      (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv,

      (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv,
      (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv,
      (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv,
      (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv,

      (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv,
      (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv,
      (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv,
      (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv,
  };
  for (int i = 0; i < 16; ++i) m[i] = r[i];
  return true;
}

cMatrix& cMatrix::Transpose() {
  for (int row = 0; row < 4; ++row) {
    // Starting right of the diagonal swaps each pair once; covering the whole matrix would swap
    // everything back.
    for (int col = row + 1; col < 4; ++col) std::swap(m[4 * row + col], m[4 * col + row]);
  }
  return *this;
}

cMatrix& cMatrix::Add(cMatrix& out, const cMatrix& other) const {
  // Each element depends only on the same index of both inputs, so no temporary is needed even
  // when out is one of them.
  for (int i = 0; i < 16; ++i) out.m[i] = m[i] + other.m[i];
  return out;
}

cMatrix& cMatrix::Subtract(cMatrix& out, const cMatrix& other) const {
  for (int i = 0; i < 16; ++i) out.m[i] = m[i] - other.m[i];
  return out;
}

cMatrix& cMatrix::ScaleElements(float s) {
  // Includes m[15], so a nonzero factor cancels in TransformCoord's divide and does not resize
  // points. Use ScaleRows to scale geometry.
  for (float& e : m) e *= s;
  return *this;
}

cMatrix cMatrix::ScaledCopy(float s) const {
  cMatrix r = *this;
  return r.ScaleElements(s);
}

cMatrix& cMatrix::ScaleRows(const cVector3& s) {
  // Row r holds the image of local axis r, so this scales along the matrix's own axes before its
  // rotation, while RotateZ and RotateAxis act after the existing transform.
  const float f[3] = {s.x, s.y, s.z};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) m[4 * row + col] *= f[row];
  }
  return *this;
}

cVector3& cMatrix::TransformPoint(cVector3& out, const cVector3& v) const {
  return TransformCoord(out, v, *this);
}

cVector4& TransformVector4(cVector4& out, const cVector4& v, const cMatrix& matrix) {
  const float* m = matrix.m;
  const cVector4 r{v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12],
                   v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
                   v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
                   v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]};
  out = r;
  return out;
}

cVector3& TransformCoord(cVector3& out, const cVector3& v, const cMatrix& matrix) {
  const float* m = matrix.m;
  // Is 1 for matrices whose fourth column is (0,0,0,1), so the divide then changes nothing. After
  // MakePerspective it is the view-space z.
  const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
  const cVector3 r{(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12]) / w,
                   (v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13]) / w,
                   (v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]) / w};
  out = r;
  return out;
}

// --- cBoundingBox ---

cBoundingBox::cBoundingBox() : m_min{FLT_MAX, FLT_MAX, FLT_MAX}, m_max{-FLT_MAX, -FLT_MAX, -FLT_MAX} {}

cBoundingBox& cBoundingBox::FromPoints(const cVector3& a, const cVector3& b) {
  // The points may be any two opposite corners, as each axis is sorted separately. Earlier bounds
  // are discarded.
  m_min = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  m_max = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  return *this;
}

cBoundingBox& cBoundingBox::AddPoint(const cVector3& p) {
  // On a default box the first point replaces both bounds, since any finite coordinate lies
  // between -FLT_MAX and FLT_MAX; no first-point case is needed.
  m_min = {std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z)};
  m_max = {std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z)};
  return *this;
}

cBoundingBox& cBoundingBox::Extend(const cBoundingBox& box) {
  // Extending by a default empty box changes nothing, because its +FLT_MAX minimum and -FLT_MAX
  // maximum lose each comparison.
  m_min = {std::min(m_min.x, box.m_min.x), std::min(m_min.y, box.m_min.y), std::min(m_min.z, box.m_min.z)};
  m_max = {std::max(m_max.x, box.m_max.x), std::max(m_max.y, box.m_max.y), std::max(m_max.z, box.m_max.z)};
  return *this;
}

cVector3 cBoundingBox::GetCorner(int i) const {
  // The order is not a bit pattern of the index, so corners can't be derived by masking i.
  // Negative indices also reach the default case.
  switch (i) {
    case 0: return {m_min.x, m_min.y, m_min.z};
    case 1: return {m_min.x, m_min.y, m_max.z};
    case 2: return {m_max.x, m_min.y, m_min.z};
    case 3: return {m_min.x, m_max.y, m_min.z};
    case 4: return {m_max.x, m_max.y, m_min.z};
    case 5: return {m_max.x, m_min.y, m_max.z};
    case 6: return {m_min.x, m_max.y, m_max.z};
    default: return {m_max.x, m_max.y, m_max.z};
  }
}

cBoundingBox& cBoundingBox::Transform(const cMatrix& m) {
  // The corners of an empty box are +-FLT_MAX; transforming them would overflow into a box that
  // is no longer empty.
  if (IsEmpty()) return *this;
  // Gathered separately because GetCorner keeps reading this box's bounds during the loop.
  // Rotation loosens the fit: a box of -1..1 turned 45 degrees about Z becomes -1.414..1.414 in x
  // and y, so repeated transforms let it grow.
  cBoundingBox result;
  for (int i = 0; i < 8; ++i) {
    cVector3 corner;
    result.AddPoint(TransformCoord(corner, GetCorner(i), m));
  }
  return *this = result;
}

bool cBoundingBox::HitByRay(const cRay& ray) const {
  // Separating-axis test: the segment becomes a midpoint, a direction u and a half length l, the
  // box a centre and half extents e. They miss if some axis keeps their projections apart.
  const cVector3 half = ray.m_direction * 0.5f;
  const cVector3 mid = ray.m_origin + half;
  cVector3 u = ray.m_direction;
  u.Normalize();
  const float l = ray.m_direction.Length() * 0.5f;

  const cVector3 e = (m_max - m_min) * 0.5f;
  const cVector3 c = (m_max + m_min) * 0.5f;
  const cVector3 r = c - mid;

  // The box's own axes. For a box of -1..1 and a segment from x = -3 to -2, the midpoint is -2.5
  // and 2.5 > 1 + 0.5, a miss.
  if (std::fabs(r.x) > e.x + l * std::fabs(u.x)) return false;
  if (std::fabs(r.y) > e.y + l * std::fabs(u.y)) return false;
  if (std::fabs(r.z) > e.z + l * std::fabs(u.z)) return false;

  // Axes perpendicular to both the segment and a box axis. The segment projects to a point there,
  // so l drops out and only the box extents count.
  if (std::fabs(r.y * u.z - r.z * u.y) > e.y * std::fabs(u.z) + e.z * std::fabs(u.y)) return false;
  if (std::fabs(r.z * u.x - r.x * u.z) > e.x * std::fabs(u.z) + e.z * std::fabs(u.x)) return false;
  if (std::fabs(r.x * u.y - r.y * u.x) > e.x * std::fabs(u.y) + e.y * std::fabs(u.x)) return false;
  return true;
}

bool cBoundingBox::IntersectRay(const cRay& ray, float& t) const {
  const cVector3& o = ray.m_origin;
  const cVector3& d = ray.m_direction;

  float tmin;
  float tmax;
  if (!SlabBounds(o.x, d.x, m_min.x, m_max.x, tmin, tmax)) return false;

  float tminY;
  float tmaxY;
  if (!SlabBounds(o.y, d.y, m_min.y, m_max.y, tminY, tmaxY)) return false;
  // The line is in the box only where all slab intervals overlap. Strict comparisons let intervals
  // that share one value through, so grazing an edge is a hit.
  if (tmaxY < tmin || tmax < tminY) return false;
  tmin = std::max(tmin, tminY);
  tmax = std::min(tmax, tmaxY);

  float tminZ;
  float tmaxZ;
  if (!SlabBounds(o.z, d.z, m_min.z, m_max.z, tminZ, tmaxZ)) return false;
  if (tmaxZ < tmin || tminZ > tmax) return false;
  tmin = std::max(tmin, tminZ);
  tmax = std::min(tmax, tmaxZ);

  // For x bounds -1..1 and direction +1, an origin at -3 gives 2 (entry), at 0 gives 1 (exit) and
  // at 3 gives -2, still returning true, so callers that want only hits ahead must check the sign.
  // A zero direction from inside the box gives infinity.
  t = tmin >= 0.0f ? tmin : tmax;
  return true;
}

// --- cPlane ---

cPlane& cPlane::FromPoints(const cVector3& p0, const cVector3& p1, const cVector3& p2) {
  // Point order picks the positive side: (0,0,0), (1,0,0), (0,1,0) face +Z. Collinear points give
  // a zero normal, which Normalize leaves alone and IntersectRay then treats as parallel.
  const cVector3 n = Cross(p1 - p0, p2 - p0);
  a = n.x;
  b = n.y;
  c = n.z;
  d = -Dot(n, p0);
  return Normalize();
}

cPlane& cPlane::Normalize() {
  const float length = GetNormal().Length();
  if (length < kNormalizeEpsilon) return *this;
  a /= length;
  b /= length;
  c /= length;
  // d is scaled along with the normal so the plane stays put and Evaluate returns a true distance:
  // (0,0,2,-10) becomes (0,0,1,-5), still z = 5.
  d /= length;
  return *this;
}

bool cPlane::IntersectRay(const cRay& ray, float& t) const {
  const cVector3 n = GetNormal();
  const float denom = Dot(n, ray.m_direction);
  if (std::fabs(denom) < kParallelEpsilon) return false;
  // Solves Evaluate(origin + t * direction) = 0. For the plane z = 5, origin 0 and direction
  // (0,0,10), t = 5 / 10 = 0.5.
  t = -(Dot(n, ray.m_origin) + d) / denom;
  return t > 0.0f;
}

// --- cFrustum ---

cFrustum& cFrustum::FromMatrix(const cMatrix& matrix) {
  const float* m = matrix.m;
  // With row vectors each clip coordinate is the point dotted with a matrix column, so a column
  // read as a plane evaluates to that coordinate: column 0 gives clip x, column 3 gives w.
  auto column = [m](int j) { return cPlane{m[j], m[j + 4], m[j + 8], m[j + 12]}; };
  const cPlane c0 = column(0);
  const cPlane c1 = column(1);
  const cPlane c2 = column(2);
  const cPlane c3 = column(3);
  auto add = [](const cPlane& p, const cPlane& q) {
    return cPlane{p.a + q.a, p.b + q.b, p.c + q.c, p.d + q.d};
  };
  auto sub = [](const cPlane& p, const cPlane& q) {
    return cPlane{p.a - q.a, p.b - q.b, p.c - q.c, p.d - q.d};
  };
  // x >= -w is w + x >= 0, hence column 3 plus column 0; x <= w takes the difference.
  m_planes[kLeft] = add(c3, c0);
  m_planes[kRight] = sub(c3, c0);
  m_planes[kTop] = sub(c3, c1);
  m_planes[kBottom] = add(c3, c1);
  m_planes[kFar] = sub(c3, c2);
  // Depth starts at 0 rather than -w, so the near plane is column 2 alone.
  m_planes[kNear] = c2;
  return *this;
}

bool cFrustum::IsBoxVisible(const cBoundingBox& box) const {
  for (const cPlane& p : m_planes) {
    // Picks the corner farthest along the plane normal; if even that one is on the negative side,
    // the whole box is. A box outside the frustum but not fully behind any single plane still
    // counts as visible.
    const cVector3 far{p.a < 0.0f ? box.m_min.x : box.m_max.x, p.b < 0.0f ? box.m_min.y : box.m_max.y,
                       p.c < 0.0f ? box.m_min.z : box.m_max.z};
    if (p.Evaluate(far) < 0.0f) return false;
  }
  return true;
}

// --- Polygons ---

bool IsPointInPolygon(const cVector3* vertices, int count, const cVector3& p, bool boundaryCounts) {
  if (vertices == nullptr || count < 3) return false;
  // Counts edges crossed by a line running from p towards +x; an odd total means inside.
  int crossings = 0;
  cVector3 prev = vertices[0];
  // Runs to count inclusive so the modulo brings in the closing edge from the last vertex to the
  // first.
  for (int i = 1; i <= count; ++i) {
    const cVector3 cur = vertices[i % count];
    if (prev == p) return boundaryCounts;

    const float minY = std::min(prev.y, cur.y);
    const float maxY = std::max(prev.y, cur.y);
    // Strict on both ends: an edge that merely ends at p's height is left to the vertex rule
    // below, and prev.y != cur.y is guaranteed for the division.
    if (minY < p.y && p.y < maxY) {
      if (p.x <= std::max(prev.x, cur.x)) {
        if (prev.x == cur.x) {
          if (p.x == prev.x) return boundaryCounts;
          ++crossings;
        } else {
          // Where the edge meets p's height. Edge (0,0)-(4,2) with p = (1,1) gives x = 2, to the
          // right of p, so it counts as a crossing.
          const float x = prev.x + (p.y - prev.y) * (cur.x - prev.x) / (cur.y - prev.y);
          if (std::fabs(p.x - x) < kNormalizeEpsilon) return boundaryCounts;
          if (p.x < x) ++crossings;
        }
      }
    }
    // Passing through a vertex: one crossing when the neighbours lie on opposite sides of the
    // scan line, two (no change) when the polygon only touches it.
    if (cur.y == p.y && p.x <= cur.x) {
      const cVector3& next = vertices[(i + 1) % count];
      if (std::min(prev.y, next.y) <= p.y && p.y <= std::max(prev.y, next.y)) {
        crossings += 1;
      } else {
        crossings += 2;
      }
    }
    prev = cur;
  }
  return (crossings % 2) == 1;
}

bool IntersectRayPolygon(const cVector3* vertices, int count, const cRay& ray, float& t) {
  if (vertices == nullptr || count < 3) return false;
  cPlane plane;
  plane.FromPoints(vertices[0], vertices[1], vertices[2]);
  // Writes t before the polygon test, so the caller's t can change even when the result is false.
  // There is no upper limit on t: hits beyond the end of the direction vector count.
  if (!plane.IntersectRay(ray, t)) return false;
  const cVector3 hit = ray.m_origin + ray.m_direction * t;
  return IsPointInPolygon(vertices, count, hit, false);
}

// --- Random numbers ---

void SeedRandom() { SeedRandom(static_cast<uint32_t>(std::time(nullptr))); }

// Affects the calling thread only; the same seed there repeats the same sequence.
void SeedRandom(uint32_t seed) { t_randomState = seed; }

int Rand() {
  // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator relies on. From the
  // initial state 1 the new state is 2745024, and its upper bits give 41.
  t_randomState = t_randomState * 214013u + 2531011u;
  // Takes bits 16 to 30, since the low bits of a generator with a power-of-two modulus repeat
  // after short cycles.
  return static_cast<int>((t_randomState >> 16) & 0x7fffu);
}

float RandomUnit() { return static_cast<float>(Rand()) / 32767.0f; }

// Yields at most 32768 distinct values, spaced (b - a) / 32767 apart, so wide ranges are coarse.
float RandomFloat(float a, float b) { return a < b ? a + RandomUnit() * (b - a) : a; }
