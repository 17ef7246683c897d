#pragma once
// The particle kit's effect files (ptc_format.md beside this file): the model they hold, the
// reader and the writer. Both apply the same rules, so the writer never makes a file the
// reader refuses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kPtcVersion = 1;
constexpr uint32_t kPtcMinDuration = 10;        // ms
constexpr uint32_t kPtcMaxDuration = 3600000;   // ms, one hour
constexpr uint32_t kPtcMaxLive = 30000;         // live particles of one emitter
constexpr uint32_t kPtcMaxTypes = 256;
constexpr uint32_t kPtcMaxKeys = 256;
constexpr uint32_t kPtcMaxFrames = 256;         // columns, and rows, of a frame grid
constexpr uint32_t kPtcMaxText = 255;
constexpr float kPtcMaxRate = 3000000.0f;       // particles per second
constexpr float kPtcMaxMagnitude = 1000000.0f;  // any other base, variance, size or extent

enum ePtcShape : uint8_t {
    PTC_SHAPE_POINT = 0,
    PTC_SHAPE_RECTANGLE = 1,
    PTC_SHAPE_ELLIPSE = 2,
};

struct cPtcKey {
    float m_time = 0.0f;   // ms for rate keys, a life fraction for size keys
    float m_value = 0.0f;
};

struct cPtcColourKey {
    float m_time = 0.0f;   // life fraction
    uint32_t m_argb = 0xFFFFFFFF;
};

// A value drawn uniformly in base - variance .. base + variance.
struct cPtcRange {
    float m_base = 0.0f;
    float m_variance = 0.0f;
};

// Fields in file order, which is also the order of the random draws at a birth.
struct cPtcParticleType {
    std::string m_texture;   // file name with its extension; empty: no texture
    uint32_t m_columns = 1;
    uint32_t m_rows = 1;
    bool m_intense = false;
    std::vector<cPtcKey> m_rate;   // particles per second over emitter time
    uint32_t m_liveMax = 1;
    cPtcRange m_life;          // ms
    cPtcRange m_direction;     // degrees, added to the emitter's
    cPtcRange m_speed;         // units per second
    cPtcRange m_accelerationX; // units per second squared
    cPtcRange m_accelerationY;
    cPtcRange m_spin;          // degrees per second
    cPtcRange m_startAngle;    // degrees
    std::vector<cPtcKey> m_size;          // side in units over life
    std::vector<cPtcColourKey> m_colour;  // ARGB over life
};

struct cPtcEmitter {
    std::string m_name;
    uint32_t m_duration = 1000;   // ms
    uint32_t m_visibleFrom = 0;   // ms
    bool m_loop = false;
    uint32_t m_seed = 0;
    ePtcShape m_shape = PTC_SHAPE_POINT;
    float m_shapeWidth = 0.0f;
    float m_shapeHeight = 0.0f;
    std::vector<cPtcParticleType> m_types;   // draw order
    // Set by the reader: FNV-1a 64 of the emitter's record bytes. The writer ignores it.
    uint64_t m_fingerprint = 0;
};

struct cPtcFile {
    std::vector<cPtcEmitter> m_emitters;
};

// False, with the broken rule in `error`, when the emitter breaks a rule of the model.
bool CheckPtcEmitter(const cPtcEmitter& emitter, std::string* error);

// Reads a whole file. False on any refused byte (the file is then left empty and `error`
// names the first fault); nothing is read past `size`.
bool ReadPtcFile(const uint8_t* bytes, size_t size, cPtcFile& file, std::string* error);

// Replaces `bytes` by the file. False, writing nothing, when an emitter breaks a rule or two
// share a name.
bool WritePtcFile(const cPtcFile& file, std::vector<uint8_t>& bytes, std::string* error);

// 64-bit FNV-1a.
uint64_t PtcFingerprint(const uint8_t* bytes, size_t size);
