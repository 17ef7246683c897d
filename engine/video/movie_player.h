#pragma once
// "movie_player": the game object that shows a movie in a scene or form. Its render object is an
// embedded cMovieRenderObject; movie forms set "video" and "subtitle", then play "movie_play".

#include <string>

#include "engine/objects/game_object.h"
#include "engine/video/movie_render_object.h"

class cMoviePlayer : public cGameObject {
public:
    cMoviePlayer(const std::string& name, cGameObject* parent);
    ~cMoviePlayer() override;

    const char* GetType() const override;

    cMovieRenderObject& GetMovieRenderObject() { return m_movie; }

private:
    cMovieRenderObject m_movie;
};
