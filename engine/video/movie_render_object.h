#pragma once
// The render object of "movie_player": binds the object's movie properties, plays the movie as
// the animations whose names begin with "movie_" (those the scene description lists), draws the
// picture through its video texture and lays out and draws the current subtitle. Main thread only.

#include <cstdint>
#include <set>
#include <string>

#include "engine/render/dynamic_mesh.h"
#include "engine/render/render_object.h"
#include "engine/video/video_texture.h"

class cGameObject;

class cMovieRenderObject : public cNeutralRenderObject {
public:
    cMovieRenderObject();
    ~cMovieRenderObject() override;
    cMovieRenderObject(const cMovieRenderObject&) = delete;
    cMovieRenderObject& operator=(const cMovieRenderObject&) = delete;

    // On a game object: binds "shader", "filter", "model", "subtitle", "video", "font_id",
    // "intensive" and "y" in its property set (other owners get no properties).
    void Attach(cRenderOwner* owner) override;
    // Drops the bindings and the collision shape's hold on the model: the owner calls it in its
    // destructor, before the render object goes.
    void Detach();

    // Names among the movie names: Play; the name becomes current when the movie then plays.
    void PlayAnimation(const std::string& name) override;
    // Names among the movie names: the loop switch alone; it does not start the movie.
    void PlayAnimationToggle(const std::string& name, bool on) override;
    void StopAnimation() override;
    bool IsAnyAnimationPlaying() const override;
    // The current name, while the movie plays.
    bool IsAnimationPlaying(const std::string& name) const override;
    bool IsCurrentAnimation(const std::string& name) const override;
    const std::string& GetAnimationName() const override { return m_currentAnimation; }
    bool IsAnimationLooped() const override;
    // The video texture's model instance.
    cModelInstanceHolder* GetMesh() override { return &m_video; }
    const cModelInstanceHolder* GetMesh() const override { return &m_video; }
    // Nothing without a model; the picture in the owner's world matrix and colour, then the
    // shown subtitle at height y, one unit nearer, faded by the subtitle alpha.
    void Render() override;
    // The video texture's step; a subtitle newly due is laid out centred in the owner's box.
    void Update(float dt) override;
    // The model's box into the owner's local bounds, or the empty box without a model.
    void UpdateBounds() override;
    // The model of the picture; the owner's collision shape takes it unless the shape has a
    // definition of its own.
    void SetModel(const std::string& name) override;
    // The scene description's named values: names of 6 or more characters beginning "movie_"
    // become movie names; the value is not used.
    void SetAnimationLength(const std::string& name, float seconds) override;

    // Property setters.
    void SetShaderName(const std::string& name);
    // "true" or "linear" filter 1, "anisotropic" 2 on the first material; any other text none.
    void SetFilterText(const std::string& text);
    // The "xml" resource of that name as the subtitles (none found: no subtitles).
    void SetSubtitles(const std::string& name);
    void SetVideo(const std::string& name);
    // The text service's font of that id (its lowest font for an unknown id).
    void SetSubtitleFont(int32_t id);
    // Blend mode 2 (additive) or 1 on the first material.
    void SetIntensive(bool on);

    bool IsMovieName(const std::string& name) const { return m_movieNames.count(name) != 0; }
    const std::set<std::string>& GetMovieNames() const { return m_movieNames; }
    float GetY() const { return m_y; }
    cVideoTexture& GetVideo() { return m_video; }
    cDynamicMesh* GetDynamicMesh() const override { return &m_subtitleMesh; }
    const cSubtitle* GetShownSubtitle() const { return m_shownSubtitle; }

private:
    cGameObject* m_object = nullptr;  // the owner as a game object, when it is one
    float m_y = 10.0f;
    mutable cDynamicMesh m_subtitleMesh;
    // Points into the video texture's subtitles; reset whenever they are loaded again.
    const cSubtitle* m_shownSubtitle = nullptr;
    std::string m_currentAnimation;
    // Its answers read the cursors and channel, which are not const.
    mutable cVideoTexture m_video;
    std::set<std::string> m_movieNames;
};
