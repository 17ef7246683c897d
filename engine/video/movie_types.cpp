/*
 * Sets up the movie system at start-up: it creates the job queue with its optional worker, stores
 * the default shader name that helps choose the conversion route, and registers the webm resource
 * and the movie player object.
 */
#include "engine/video/movie_types.h"

#include <memory>

#include "engine/objects/object_manager.h"
#include "engine/resources/resource_manager.h"
#include "engine/video/movie_job_queue.h"
#include "engine/video/movie_player.h"
#include "engine/video/video_conversion.h"
#include "engine/video/webm_resource.h"

namespace {

// Built on first use, so a read before registration gets an empty string.
std::string& DefaultShaderName()
{
    static std::string name;
    return name;
}

} // namespace

const std::string& GetDefaultMovieShaderName()
{
    return DefaultShaderName();
}

void RegisterMovieTypes(const std::string& defaultShaderName, int, bool useWorker)
{
    cMovieJobQueue* queue = cMovieJobQueue::GetInstance();
    // The object manager goes first: movie objects torn down with the scene still find the
    // queue and cancel their jobs.
    SingletoneBase::OrderBefore(queue, GetObjectManager());
    if (useWorker && queue->GetWorker() == nullptr)
        queue->SetWorker(std::make_unique<cMovieWorkerThread>());
    DefaultShaderName() = defaultShaderName;
    // Builds the tables here, so the first converted picture does not have to.
    GetMovieConversionTables();
    if (cResourceManager* resources = GetResourceManager()) {
        resources->RegisterType("webm", cWebmResource::Create);
        resources->RegisterAlias("webm", "webm");
    }
    GetObjectManager()->RegisterType("movie_player", &CreateObjectOfType<cMoviePlayer>);
}
