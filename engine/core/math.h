#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

// Conventions: row vectors multiplied on the left (v' = v x M), element (r, c) at index 4r + c,
// translation in elements 12-14, A x B applies A first, left-handed rotations.

struct cVector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(LengthSquared()); }

  // Scales to length 1 when the length exceeds 0.00001; shorter vectors stay unchanged.
  cVector3& Normalize();

  // Angle in radians in [0, pi]; 0 when either vector has length 0.
  float AngleTo(const cVector3& other) const;

  cVector3& operator+=(const cVector3& o) { x += o.x; y += o.y; z += o.z; return *this; }
  cVector3& operator-=(const cVector3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  cVector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  cVector3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
};

inline cVector3 operator+(cVector3 a, const cVector3& b) { return a += b; }
inline cVector3 operator-(cVector3 a, const cVector3& b) { return a -= b; }
inline cVector3 operator-(const cVector3& a) { return {-a.x, -a.y, -a.z}; }
inline cVector3 operator*(cVector3 a, float s) { return a *= s; }
inline cVector3 operator*(float s, cVector3 a) { return a *= s; }
inline cVector3 operator/(cVector3 a, float s) { return a /= s; }
inline bool operator==(const cVector3& a, const cVector3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const cVector3& a, const cVector3& b) { return !(a == b); }
inline float Dot(const cVector3& a, const cVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline cVector3 Cross(const cVector3& a, const cVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct cVector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

struct cMatrix;

// Rotation quaternion; w is the scalar part. Default is the identity rotation.
struct cQuaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  // Spherical interpolation along the shorter arc from this (t = 0) to other (t = 1), written to
  // out and returned; out may be this or other. Not renormalised.
  cQuaternion& Slerp(cQuaternion& out, const cQuaternion& other, float t) const;
  // The rotation of the upper 3x3 of m (assumed orthonormal); returns this.
  cQuaternion& FromMatrix(const cMatrix& m);
};

// 4x4 float matrix, a plain 64-byte value. Default-constructed as the identity.
// Builders overwrite all 16 elements and return this.
struct cMatrix {
  float m[16] = {1.0f, 0.0f, 0.0f, 0.0f,  //
                 0.0f, 1.0f, 0.0f, 0.0f,  //
                 0.0f, 0.0f, 1.0f, 0.0f,  //
                 0.0f, 0.0f, 0.0f, 1.0f};

  cMatrix& Set(const cMatrix& other) { return *this = other; }

  cMatrix& MakeIdentity();
  cMatrix& MakeTranslation(const cVector3& t);
  cMatrix& MakeScaleTranslation(const cVector3& t, const cVector3& s);
  cMatrix& MakeRotationZ(float angle);
  // A zero axis gives the identity; any other axis is normalised exactly.
  cMatrix& MakeRotationAxis(const cVector3& axis, float angle);
  cMatrix& FromQuaternion(const cQuaternion& q);
  // k multiplies element 0 (pass 1 / aspect for the usual projection). Depth maps near..far to 0..1.
  cMatrix& MakePerspective(float fovY, float k, float zNear, float zFar);
  cMatrix& MakeOrthoOffCenter(float left, float right, float bottom, float top, float zNear, float zFar);

  // Keeps the translation and turns the axes so that local +Z points at target; a target at the
  // translation leaves the axes as the identity's.
  cMatrix& LookAt(const cVector3& target);

  // out = this x rhs; out may be this or rhs. Returns out.
  cMatrix& Multiply(cMatrix& out, const cMatrix& rhs) const;
  cMatrix& MultiplyBy(const cMatrix& rhs) { return Multiply(*this, rhs); }
  cMatrix& RotateZ(float angle);
  cMatrix& RotateAxis(const cVector3& axis, float angle);

  // Full inverse in place. Returns false and leaves the matrix unchanged when it is singular
  // (determinant 0 or its reciprocal not finite).
  bool Invert();
  cMatrix& Transpose();

  // Element-wise this + other and this - other into out (which may be this or other); return out.
  cMatrix& Add(cMatrix& out, const cMatrix& other) const;
  cMatrix& Subtract(cMatrix& out, const cMatrix& other) const;
  cMatrix& ScaleElements(float s);
  cMatrix ScaledCopy(float s) const;
  // Scales the upper 3x3 rows by s.x, s.y, s.z; the fourth column and row 3 stay.
  cMatrix& ScaleRows(const cVector3& s);

  // Point transform with the homogeneous divide; returns out (which may be v).
  cVector3& TransformPoint(cVector3& out, const cVector3& v) const;

  cVector3 GetTranslation() const { return {m[12], m[13], m[14]}; }
};

static_assert(sizeof(cMatrix) == 64);
static_assert(std::is_trivially_copyable_v<cMatrix>);
static_assert(std::is_standard_layout_v<cMatrix>);

inline constexpr cMatrix kIdentityMatrix{};

inline cMatrix operator*(const cMatrix& a, const cMatrix& b) {
  cMatrix r;
  a.Multiply(r, b);
  return r;
}

// out = v x m without a divide; returns out (which may be v).
cVector4& TransformVector4(cVector4& out, const cVector4& v, const cMatrix& m);
// out = (v, 1) x m divided by its w; returns out (which may be v). A w of 0 gives infinities.
cVector3& TransformCoord(cVector3& out, const cVector3& v, const cMatrix& m);

// Origin and direction; the direction need not be unit length (for picking it spans near to far).
struct cRay {
  cVector3 m_origin;
  cVector3 m_direction;
};

// Axis-aligned box; the default box is empty (min = +FLT_MAX, max = -FLT_MAX).
struct cBoundingBox {
  cVector3 m_min;
  cVector3 m_max;

  cBoundingBox();
  cBoundingBox(const cVector3& min, const cVector3& max) : m_min(min), m_max(max) {}

  bool IsEmpty() const { return m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z; }

  cBoundingBox& FromPoints(const cVector3& a, const cVector3& b);
  cBoundingBox& AddPoint(const cVector3& p);
  cBoundingBox& Extend(const cBoundingBox& box);
  // Corner order 0..7: (-,-,-) (-,-,+) (+,-,-) (-,+,-) (+,+,-) (+,-,+) (-,+,+) (+,+,+) in
  // min/max per axis; indices above 7 give corner 7.
  cVector3 GetCorner(int i) const;
  // Bounds of the eight transformed corners. An empty box stays empty.
  cBoundingBox& Transform(const cMatrix& m);

  // Segment test: the ray's direction is the whole segment. Touching counts as a hit; a zero
  // direction tests the origin against the box.
  bool HitByRay(const cRay& ray) const;
  // Slab test of the unbounded line. On true, t (in units of the direction) is the entry distance,
  // or the exit distance when the origin is past the entry (negative when the box is behind).
  // t is untouched on false.
  bool IntersectRay(const cRay& ray, float& t) const;
};

// a x + b y + c z + d = 0 on the plane, positive on the side the normal points to.
struct cPlane {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 0.0f;

  cVector3 GetNormal() const { return {a, b, c}; }
  float Evaluate(const cVector3& p) const { return a * p.x + b * p.y + c * p.z + d; }

  // Plane through three points with normal (p1 - p0) x (p2 - p0), normalised; returns this.
  cPlane& FromPoints(const cVector3& p0, const cVector3& p1, const cVector3& p2);
  // Divides all four values by |(a, b, c)| unless that is below 0.00001; returns this.
  cPlane& Normalize();
  // False with t untouched when the ray is parallel within 0.0001; otherwise stores t and returns
  // t > 0.
  bool IntersectRay(const cRay& ray, float& t) const;
};

// Six unnormalised planes of a view-projection; inside is the non-negative side of all six.
struct cFrustum {
  enum : int { kLeft, kRight, kTop, kBottom, kFar, kNear, kPlaneCount };

  cPlane m_planes[kPlaneCount];

  // Planes of the clip volume -w <= x <= w, -w <= y <= w, 0 <= z <= w of a view-projection m.
  cFrustum& FromMatrix(const cMatrix& m);
  // False only when the box lies wholly on the negative side of some plane.
  bool IsBoxVisible(const cBoundingBox& box) const;
};

// Crossing test in the x-y plane (z only recognises a vertex). Points on an edge or vertex give
// boundaryCounts. False for fewer than 3 vertices.
bool IsPointInPolygon(const cVector3* vertices, int count, const cVector3& point, bool boundaryCounts);
// Ray against the polygon in the plane of its first three vertices; t is stored whenever the ray
// is not parallel to that plane. Hits at t <= 0 and on an edge miss. False for fewer than 3 vertices.
bool IntersectRayPolygon(const cVector3* vertices, int count, const cRay& ray, float& t);

// One generator state per thread, starting at 1.
void SeedRandom();               // seeds with the current time in whole seconds
void SeedRandom(uint32_t seed);
int Rand();                      // 0 to 32767
float RandomUnit();              // Rand() / 32767: 0 and 1 both reachable
// a + RandomUnit() x (b - a) when a < b; otherwise a, drawing nothing.
float RandomFloat(float a, float b);
