/*
 * Turns an XML description into the bytes of an emitter or psys file. MakeParticleFile parses the
 * text, and the root's name picks ReadEmitter, which collects definitions of tracks read by
 * ReadTrack, or ReadPsys, which fills one flat record and its lists of colour keys and effects.
 * One cDescription carries the document and the error message through all of them, so a reader can
 * simply return false once a check has failed. The shared builders run last, after the checks and
 * unit conversions, so a refused description leaves the caller's bytes as they were.
 */
#include "tools/particle_maker/particle_description.h"

#include <cmath>
#include <cstring>

#include "tools/common/description.h"
#include "tools/media/particle_files.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

// A name's position is the parameter number that goes into the track, and ValueCount, IsAngle and
// ReadEmitter test those numbers directly. Moving or inserting a name would change both the stored
// numbers and what these tests select; 8 is colour, 9 emission_rate, 10 life and 20 spawn_box.
const char* const kParameters[21] = {"offset",         "velocity",       "acceleration",   "rotation",
                                     "spin",           "spin_acceleration", "acceleration_scale", "size",
                                     "colour",         "emission_rate",  "life",           "offset_x",
                                     "offset_y",       "offset_z",       "velocity_x",     "velocity_y",
                                     "velocity_z",     "acceleration_x", "acceleration_y", "acceleration_z",
                                     "spawn_box"};

// Floats of one key after its time: 1 scalar, 3 vector, 4 colour.
int ValueCount(int parameter)
{
    if (parameter == 8)
        return 4;
    // Offset, velocity and acceleration (0 to 2) and spawn_box (20) are vectors. Their per-axis
    // forms, 11 to 19, fall through to one float.
    return (parameter <= 2 || parameter == 20) ? 3 : 1;
}

// True for rotation, spin and spin_acceleration, whose keys ReadTrack turns from degrees into
// radians: a value of 90 is stored as about 1.5708.
bool IsAngle(int parameter)
{
    return parameter >= 3 && parameter <= 5;
}

// Fills `track` from one track element. Keys are appended, so the caller has to pass a fresh
// track; on false it may be half filled and must be dropped.
bool ReadTrack(cDescription& d, const pugi::xml_node& node, particle_builders::cTrackBytes& track)
{
    std::string parameter;
    bool choice = false;
    if (!d.CheckNames(node, {"parameter", "mode", "choice"}, {"key"}) || !d.Text(node, "parameter", parameter, true) ||
        !d.Whole(node, "mode", track.mode, true) || !d.Flag(node, "choice", choice))
        return false;
    // The -1 survives the search only when no name matches, which is how an unknown parameter is
    // told from number 0, offset.
    track.parameter = -1;
    for (int p = 0; p < 21; ++p)
        if (parameter == kParameters[p])
            track.parameter = p;
    if (track.parameter < 0)
        return d.Fail(node, "unknown parameter \"" + parameter + "\"");
    if (track.mode < 0 || track.mode > 8)
        return d.Fail(node, "\"mode\" must lie in 0 .. 8");
    track.choice = choice ? 1 : 0;
    // The parameter has to be known before the keys are read, since it decides how many numbers a
    // key's value must hold.
    const int values = ValueCount(track.parameter);
    float last = -1.0f;
    for (const pugi::xml_node& k : node.children("key")) {
        float time = 0.0f, v[4] = {};
        if (!d.CheckNames(k, {"time", "value"}, {}) || !d.Number(k, "time", time, true) ||
            !d.Numbers(k, "value", v, values, true))
            return false;
        // The comparison is strict, so two keys may share a time; only a step backwards is
        // refused.
        if (time < last)
            return d.Fail(k, "keys must come in time order");
        last = time;
        std::vector<float> key = {time};
        // A written "1 0.8 0.4 1" at time 1 becomes the five floats 1, 1, 0.8, 0.4, 1: time,
        // alpha, red, green, blue.
        if (values == 4) {
            // The file holds alpha first.
            key.insert(key.end(), {v[3], v[0], v[1], v[2]});
        } else {
            for (int i = 0; i < values; ++i)
                key.push_back(IsAngle(track.parameter) ? v[i] * kRadiansPerDegree : v[i]);
        }
        track.keys.push_back(key);
    }
    // Modes 0, 3 and 6 take any number of keys from one upwards. The other modes hold two curves,
    // so three keys are refused there and four pass.
    const bool oneCurve = track.mode == 0 || track.mode == 3 || track.mode == 6;
    if (track.keys.empty())
        return d.Fail(node, "has no <key>");
    if (!oneCurve && track.keys.size() % 2 != 0)
        return d.Fail(node, "mode " + std::to_string(track.mode) + " takes its keys in pairs of two curves");
    return true;
}

// Builds the definitions in document order and hands them to the emitter builder in one call. A
// definition may lack tracks of either kind, but the file needs at least one definition.
bool ReadEmitter(cDescription& d, const pugi::xml_node& root, std::string& bytes)
{
    std::string texture, name;
    bool loop = false;
    if (!d.CheckNames(root, {"texture", "name", "loop"}, {"definition"}) || !d.Text(root, "texture", texture, false) ||
        !d.Text(root, "name", name, true) || !d.Flag(root, "loop", loop))
        return false;
    std::vector<particle_builders::cDefinitionBytes> definitions;
    for (const pugi::xml_node& node : root.children("definition")) {
        if (!d.CheckNames(node, {}, {"emitter_track", "particle_track"}))
            return false;
        particle_builders::cDefinitionBytes definition;
        // Both kinds of track are walked in one loop. Nodes that are not elements are skipped,
        // because CheckNames vouches for element names and ReadTrack expects an element.
        for (const pugi::xml_node& t : node.children()) {
            if (t.type() != pugi::node_element)
                continue;
            particle_builders::cTrackBytes track;
            if (!ReadTrack(d, t, track))
                return false;
            // CheckNames has let through two element names, so whatever is not an emitter_track is
            // a particle_track.
            const bool emitter = std::strcmp(t.name(), "emitter_track") == 0;
            // Emission rate, life and spawn box are refused on a particle_track, with the
            // parameter's own name in the message.
            if (!emitter && (track.parameter == 9 || track.parameter == 10 || track.parameter == 20))
                return d.Fail(t, std::string("\"") + kParameters[track.parameter] + "\" acts on the emitter only");
            (emitter ? definition.emitterTracks : definition.particleTracks).push_back(track);
        }
        definitions.push_back(definition);
    }
    if (definitions.empty())
        return d.Fail(root, "has no <definition>");
    bytes = particle_builders::EmitterFile(definitions, texture, name, loop ? 1 : 0);
    return true;
}

// Reads the flat attributes over the defaults of cPsysBytes, so an optional attribute that is left
// out keeps its default, then appends the colour keys and effects.
bool ReadPsys(cDescription& d, const pugi::xml_node& root, std::string& bytes)
{
    particle_builders::cPsysBytes p;
    // Starting from an empty list lets the check for a missing <effect> count only those the
    // document gives.
    p.effects.clear();
    // These defaults are copied into the record whether or not the attributes are present, so a
    // description without "direction" points along +y.
    float direction[3] = {0.0f, 1.0f, 0.0f}, acceleration[3] = {0.0f, 0.0f, 0.0f};
    // Read as a signed number so that a negative mode can be refused; cast straight to uint32_t,
    // -1 would become 4294967295.
    int directionMode = 0;
    if (!d.CheckNames(root,
                      {"texture", "burst_count", "burst_interval", "spin_factor", "window_start", "window_length", "life",
                       "life_variance", "speed", "speed_variance", "size", "size_variance", "spin_time",
                       "spin_time_variance", "rotation", "rotation_variance", "direction_mode", "elevation",
                       "elevation_spread", "azimuth", "azimuth_spread", "direction", "acceleration", "cone", "fade_in",
                       "fade_out"},
                      {"color", "effect"}) ||
        !d.Text(root, "texture", p.texture, false) || !d.Whole(root, "burst_count", p.burstCount, false) ||
        !d.Number(root, "burst_interval", p.burstInterval, false) || !d.Number(root, "spin_factor", p.spinFactor, false) ||
        !d.Number(root, "window_start", p.windowStart, false) || !d.Number(root, "window_length", p.windowLength, false) ||
        !d.Number(root, "life", p.life, false) || !d.Number(root, "life_variance", p.lifeVariance, false) ||
        !d.Number(root, "speed", p.speed, false) || !d.Number(root, "speed_variance", p.speedVariance, false) ||
        !d.Number(root, "size", p.size, false) || !d.Number(root, "size_variance", p.sizeVariance, false) ||
        !d.Number(root, "spin_time", p.spinTime, false) || !d.Number(root, "spin_time_variance", p.spinTimeVariance, false) ||
        !d.Number(root, "rotation", p.rotation, false) || !d.Number(root, "rotation_variance", p.rotationVariance, false) ||
        !d.Whole(root, "direction_mode", directionMode, false) || !d.Number(root, "elevation", p.elevation, false) ||
        !d.Number(root, "elevation_spread", p.elevationSpread, false) || !d.Number(root, "azimuth", p.azimuth, false) ||
        !d.Number(root, "azimuth_spread", p.azimuthSpread, false) || !d.Numbers(root, "direction", direction, 3, false) ||
        !d.Numbers(root, "acceleration", acceleration, 3, false) || !d.Number(root, "cone", p.cone, false) ||
        !d.Number(root, "fade_in", p.fadeIn, false) || !d.Number(root, "fade_out", p.fadeOut, false))
        return false;
    if (p.burstCount < 0 || directionMode < 0)
        return d.Fail(root, "\"burst_count\" and \"direction_mode\" must not be below 0");
    if (p.life <= 0.0f)
        return d.Fail(root, "\"life\" must be above 0");
    p.directionMode = static_cast<uint32_t>(directionMode);
    // Converted in place, so this must run exactly once and after the attributes are read. An
    // elevation of 45 becomes about 0.785.
    for (float* angle : {&p.rotation, &p.elevation, &p.elevationSpread, &p.azimuth, &p.azimuthSpread})
        *angle *= kRadiansPerDegree;
    for (int i = 0; i < 3; ++i) {
        p.direction[i] = direction[i];
        p.acceleration[i] = acceleration[i];
    }
    // Colour times lie in 0 to 1, so -1 is below any of them and the first key always passes the
    // order check. Equal times pass too.
    float last = -1.0f;
    for (const pugi::xml_node& c : root.children("color")) {
        float time = 0.0f, v[4] = {};
        if (!d.CheckNames(c, {"time", "value"}, {}) || !d.NumberIn(c, "time", time, 0.0f, 1.0f, true) ||
            !d.Numbers(c, "value", v, 4, true))
            return false;
        if (time < last)
            return d.Fail(c, "colours must come in time order");
        last = time;
        // The components keep their written order here, red first, unlike the colour keys of an
        // emitter track.
        p.colorKeys.push_back({time, v[0], v[1], v[2], v[3]});
    }
    for (const pugi::xml_node& e : root.children("effect")) {
        particle_builders::cPsysBytes::cEffect effect{};
        bool loop = false;
        if (!d.CheckNames(e, {"name", "length", "loop"}, {}) || !d.Text(e, "name", effect.name, true) ||
            !d.Number(e, "length", effect.length, true) || !d.Flag(e, "loop", loop))
            return false;
        if (effect.length <= 0.0f)
            return d.Fail(e, "\"length\" must be above 0");
        effect.loop = loop ? 1 : 0;
        p.effects.push_back(effect);
    }
    if (p.effects.empty())
        return d.Fail(root, "has no <effect>");
    bytes = particle_builders::PsysFile(p);
    return true;
}

} // namespace

// `psys` is set as soon as the root is known, even if reading then fails, while `error` is written
// only on failure. Use `psys` and `bytes` only after a true result.
bool MakeParticleFile(const std::string& text, const std::string& file, std::string& bytes, bool& psys,
                      std::string& error)
{
    cDescription d;
    bool made = d.Parse(text, file, {"emitter", "psys"});
    if (made) {
        // Parse was given the two root names it may accept, so a root that is not "psys" is an
        // "emitter".
        psys = std::strcmp(d.Root().name(), "psys") == 0;
        made = psys ? ReadPsys(d, d.Root(), bytes) : ReadEmitter(d, d.Root(), bytes);
    }
    if (!made)
        error = d.Error();
    return made;
}
