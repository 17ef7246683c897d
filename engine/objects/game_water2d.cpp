/*
 * Turns elapsed time into a cell of a square animation sheet and writes that cell's scale and
 * offset into a texture matrix on each update. The matrix then goes to the model's effect, with
 * the parameter handle cached per shader so that it is looked up again only when the effect
 * changes.
 */
#include "engine/objects/game_water2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/model_instance.h"

cGameWater2d::cGameWater2d(const std::string& name, cGameObject* parent)
    : cGameGeometry(name, parent)
{
    m_properties.BindInt("frames", &m_frames);
    m_properties.BindInt("frames_per_line", &m_framesPerLine);
    m_properties.BindFloat("speed", &m_speed);
}

cGameWater2d::~cGameWater2d() = default;

const char* cGameWater2d::GetType() const
{
    return "water2d";
}

void cGameWater2d::Update(float dt)
{
    cGameGeometry::Update(dt);
    // Guarded where they divide: a bad value from the data must not stop the animation with a
    // division by zero (or a NaN cell).
    const int32_t perLine = std::max(m_framesPerLine, int32_t{1});
    const float speed = m_speed > 0.0f && std::isfinite(m_speed) ? m_speed : 2.0f;
    m_time += dt;
    // Written as a negation so that a time that is not a number also restarts at 0.
    if (!(m_time < speed))
        m_time = 0.0f;
    // In double and clamped, so no frame count makes the conversion overflow.
    const double cells = std::trunc(static_cast<double>(m_frames) * (m_time / speed));
    const int32_t cell =
        static_cast<int32_t>(std::clamp(cells, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                        static_cast<double>(std::numeric_limits<int32_t>::max())));
    // With 60 frames, 8 per line and speed 2, a time of 1.0 gives cell 30: row 3, column 6, so the
    // offsets below are 0.75 across and 0.375 down.
    const int32_t row = cell / perLine;
    const int32_t column = cell % perLine;
    const float size = 1.0f / static_cast<float>(perLine);
    m_bumpMatrix.MakeIdentity();
    m_bumpMatrix.m[0] = size;
    m_bumpMatrix.m[5] = size;
    m_bumpMatrix.m[8] = size * static_cast<float>(column);
    m_bumpMatrix.m[9] = size * static_cast<float>(row);

    cResource* effect = m_model.GetInstance().GetShaderEffect();
    UpdateShaderParameter(dynamic_cast<cShader*>(effect));
}

void cGameWater2d::UpdateShaderParameter(cShader* shader)
{
    // A parameter handle belongs to the shader it came from, so both change together; a null
    // shader clears both and nothing is set.
    if (shader != m_shader) {
        m_shader = shader;
        m_parameter = shader != nullptr ? shader->GetParameter("g_BumpMatrix") : nullptr;
    }
    if (m_shader != nullptr && m_parameter != nullptr)
        m_shader->SetMatrix(m_parameter, m_bumpMatrix);
}
