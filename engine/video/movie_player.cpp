#include "engine/video/movie_player.h"

cMoviePlayer::cMoviePlayer(const std::string& name, cGameObject* parent)
    : cGameObject(name, parent)
{
    SetRenderObject(&m_movie);
}

cMoviePlayer::~cMoviePlayer()
{
    // The render object goes before the base's teardown, which runs "on_delete": nothing may
    // reach it through the shape or the properties from then on.
    m_movie.Detach();
    m_renderObject = nullptr;
}

const char* cMoviePlayer::GetType() const
{
    return "movie_player";
}
