#pragma once
// Vector and rotation helpers on top of GLM. Rotations are quaternions;
// Euler angles are degrees, applied z, then x, then y (the usual order for a
// game whose turns are about z), and read back in the range [0, 360).
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace vl {

using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;

inline quat quatFromEuler(const vec3& deg) {
    const vec3 r = glm::radians(deg);
    const quat qx = glm::angleAxis(r.x, vec3(1, 0, 0));
    const quat qy = glm::angleAxis(r.y, vec3(0, 1, 0));
    const quat qz = glm::angleAxis(r.z, vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

inline float wrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 359.9995f) d = 0;  // keep 360 - epsilon from showing as 360
    return d;
}

inline vec3 eulerFromQuat(const quat& qIn) {
    const quat q = glm::normalize(qIn);
    // Inverse of y * x * z composition.
    const glm::mat3 m = glm::mat3_cast(q);
    // m = Ry * Rx * Rz ; m[col][row]
    const float sx = -m[2][1];
    float x, y, z;
    if (std::abs(sx) < 0.99999f) {
        x = std::asin(glm::clamp(sx, -1.0f, 1.0f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return vec3(wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)),
                wrapDegrees(glm::degrees(z)));
}

// Signed difference b - a in degrees, in (-180, 180].
inline float deltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

inline vec3 reflect(const vec3& v, const vec3& n) { return glm::reflect(v, glm::normalize(n)); }

inline vec3 lerp(const vec3& a, const vec3& b, float t) { return glm::mix(a, b, t); }

}  // namespace vl
