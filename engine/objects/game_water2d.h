#pragma once
// "water2d": a geometry whose bump map steps through the cells of an animation sheet, by a
// texture matrix handed to the model's effect as "g_BumpMatrix".

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/objects/game_geometry.h"
#include "engine/render/shader_resource.h"

class cGameWater2d : public cGameGeometry {
public:
    // Properties "frames" (60 cells a pass), "frames_per_line" (8; the sheet is that many cells
    // square) and "speed" (2.0 seconds a pass).
    cGameWater2d(const std::string& name, cGameObject* parent);
    ~cGameWater2d() override;

    const char* GetType() const override;
    // The base's update, then the next cell: the time wraps to 0 (the excess dropped) once it
    // reaches "speed"; the cell's matrix goes to the first model part's effect. A
    // "frames_per_line" of 0 or less counts as 1, a "speed" that is not positive as 2.0.
    void Update(float dt) override;

    // Looks "g_BumpMatrix" up again only when `shader` differs from the last one seen (none:
    // forgets the parameter), then sets the current cell's matrix into it when there is one.
    void UpdateShaderParameter(cShader* shader);

    // Identity but for [0][0] = [1][1] = 1 / cells per row and the third row's (column, row)
    // offset of the current cell, in cells of that size.
    const cMatrix& GetBumpMatrix() const { return m_bumpMatrix; }

private:
    int32_t m_frames = 60;
    int32_t m_framesPerLine = 8;
    float m_speed = 2.0f;
    float m_time = 0.0f;
    cMatrix m_bumpMatrix;
    cShader* m_shader = nullptr;  // the effect the parameter was looked up in; not owned
    cShader::tParameter m_parameter = nullptr;
};
