#pragma once
// Descriptions of the engine's own particle files, written with the shared particle writers:
//
//   <emitter texture="spark" name="motes" loop="true">      (an "emitter" file)
//     <definition>
//       <emitter_track parameter="emission_rate" mode="0"><key time="0" value="12"/></emitter_track>
//       <particle_track parameter="colour" mode="6" choice="false">
//         <key time="0" value="1 1 1 0"/> <key time="1" value="1 0.8 0.4 1"/>
//       </particle_track>
//     </definition>
//   </emitter>
//
//   <psys texture="spark" burst_count="4" burst_interval="0.5" life="1" ...>   (a "psys" file)
//     <color time="0" value="1 1 1 1"/>
//     <effect name="burst" length="2" loop="false"/>
//   </psys>
//
// Track parameters are named as the engine names them (offset, velocity, acceleration, rotation,
// spin, spin_acceleration, acceleration_scale, size, colour, emission_rate, life, offset_x ...
// acceleration_z, spawn_box); modes 0..8. A key's value is one number, three for the vector
// parameters, or red, green, blue and alpha for colour. Angles (rotation, spin,
// spin_acceleration, and the psys rotation, elevation and azimuth) are written in degrees and
// stored in radians.

#include <string>

// The file's bytes, and whether it is an "emitter" or a "psys" file. False with
// "<file>:<line>: <why>" in `error` on a syntax error, an unknown element, attribute, parameter
// or mode, a malformed value, keys out of time order or too few for the mode.
bool MakeParticleFile(const std::string& text, const std::string& file, std::string& bytes, bool& psys,
                      std::string& error);
