#pragma once
// XML descriptions of ptc files, read into the particle kit's model. Element and attribute
// names are the model's fields (ptc_format.md); see demo/effects for an example.
//
//   <ptc>
//     <emitter name="" duration="" visible_from="" loop="" seed="" shape="point|rectangle|ellipse"
//              shape_width="" shape_height="">
//       <type texture="" columns="" rows="" intense="" live_max="">
//         <rate><key time="" value=""/>...</rate>
//         <life base="" variance=""/> (also direction, speed, acceleration_x, acceleration_y,
//                                       spin, start_angle; absent: 0 and 0)
//         <size><key time="" value=""/>...</size>
//         <colour><key time="" value="AARRGGBB"/>...</colour>
//       </type>
//     </emitter>
//   </ptc>

#include <cstddef>
#include <string>

#include "platform/particlekit/ptc_file.h"

// False, with the first fault in `error` (where it is, and why), on a syntax error, an unknown
// element or attribute, a missing required attribute or a value that is no number of its
// kind. The model's own rules are checked by WritePtcFile.
bool ReadPtcDescription(const char* text, size_t size, cPtcFile& file, std::string& error);
