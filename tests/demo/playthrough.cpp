/*
 * Runs a whole game inside a test process and steps it one frame at a time. Start prepares the
 * environment, settings and working directory before it builds the game; after that nothing
 * advances unless Frame is called, directly or through the input, wait and quit methods. Input is
 * queued on the headless window and taken by the next Frame, which also moves the game's clock and
 * decides whether to sleep. Objects are found by path and projected through the camera that would
 * hit-test them, which gives the pixels to point at. The flags m_quitSeen and m_shutDown separate
 * running, loop ended and shut down, and most methods test them through IsRunning.
 */
#include "tests/demo/playthrough.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "engine/core/entry.h"
#include "engine/core/files.h"
#include "engine/core/input_manager.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/settings.h"
#include "engine/core/singletone_base.h"
#include "engine/core/thread.h"
#include "engine/core/win32_application.h"
#include "engine/objects/cheat_manager.h"
#include "engine/objects/game_camera.h"
#include "engine/objects/game_text.h"
#include "engine/objects/object_manager.h"
#include "engine/render/graphics.h"
#include "engine/resources/resource_manager.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_player.h"
#include "engine/video/webm_resource.h"
#include "game/core/game.h"
#include "game/core/game_main_form.h"
#include "game/core/location_form.h"
#include "game/core/screen_manager.h"
#include "game/core/sub_location_list.h"
#include "game/main/game_main.h"
#include "game/panel/game_panel.h"
#include "platform/gpu/gpu_device.h"
#include "platform/window/headless_window.h"
#include "platform/window/platform_window.h"
#include "tests/support/busy_workers.h"
#include "tools/font_maker/png_writer.h"

namespace {

// Seconds on the steady clock, which does not jump when the system time is set. Its zero is
// arbitrary, so only differences between two calls mean anything.
double WallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Processor time summed over the threads of the process, so a difference can be larger than the
// wall time between the same two calls when several threads work at once.
double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// A movie's sound plays: its picture follows the sound's clock, which runs in real time.
bool IsMovieSounding()
{
    // Tested first because Frame may ask before a sound manager exists.
    if (!cSoundManager::IsAlive())
        return false;
    for (cSoundChannel* channel : GetSoundManager()->GetChannels(false))
        if (dynamic_cast<cWebmResource*>(channel->GetResource()) != nullptr && channel->IsPlaying())
            return true;
    return false;
}

// The camera whose pointer ray the object is hit-tested with: the last camera the input pass
// visits before it (visible and enabled objects, parents before children, in list order).
// Null when the object is not reached that way.
bool FindInputCamera(cGameObject* at, const cGameObject* target, cGameCamera*& camera)
{
    // The camera is set before the target is compared, so a target that is itself such a camera
    // gets its own. It is not put back when a branch ends without the target: a camera in an
    // earlier sibling's branch stays in force for the siblings after it.
    if (auto* own = dynamic_cast<cGameCamera*>(at); own != nullptr && own->SetsPointerRay())
        camera = own;
    if (at == target)
        return true;
    for (const auto& child : at->GetChildren())
        if (child->IsVisible() && child->IsEnabled() && FindInputCamera(child.get(), target, camera))
            return true;
    return false;
}

// A camera found on the way counts only if the walk reached the object. For an object under a
// hidden or disabled parent the walk fails, and the default camera is used whatever cameras were
// passed.
cGameCamera* InputCamera(const cGameObject* object)
{
    cGameCamera* camera = nullptr;
    if (FindInputCamera(GetObjectManager()->GetRoot(), object, camera) && camera != nullptr)
        return camera;
    return GetObjectManager()->GetDefaultCamera();
}

// A world point in client pixels through the camera and the device's screen viewport.
void ToScreen(const cCamera& camera, const cVector3& world, float& x, float& y)
{
    // The factors apply from left to right: view, then projection, then the device's orientation.
    const cMatrix m = camera.GetView() * (camera.GetProjection() * GetGraphics()->m_orientation->m_matrices[3]);
    cVector4 p{world.x, world.y, world.z, 1.0f};
    TransformVector4(p, p, m);
    // A point in the camera's own plane has a w of about zero; dividing by 1 instead keeps the
    // result finite.
    const float w = std::fabs(p.w) > 1e-12f ? p.w : 1.0f;
    const cGpuViewport v = GetGraphics()->GetScreenViewport();
    // After the division x and y run from -1 to 1 across the viewport. With X = 0 and Width = 800,
    // x = 0.5 gives (0.25 + 0.5) * 800 = 600. The sign of y is turned because pixels count
    // downwards.
    x = static_cast<float>(v.X) + (p.x / w * 0.5f + 0.5f) * static_cast<float>(v.Width);
    y = static_cast<float>(v.Y) + (0.5f - p.y / w * 0.5f) * static_cast<float>(v.Height);
}

// The object itself when its collision shape has a source, else its first descendant whose
// has one (parents before children).
cGameObject* ShapeOwner(cGameObject* object)
{
    if (object->GetTransform().m_collisionShape.HasSource())
        return object;
    for (const auto& child : object->GetChildren())
        if (cGameObject* owner = ShapeOwner(child.get()))
            return owner;
    return nullptr;
}

// Builds the pointer ray for this pixel with the owner's world matrix and tests it against the
// owner's shape alone; children are not asked.
bool HitsAt(cGameObject* owner, const cCamera& camera, int x, int y)
{
    cTransformNode& transform = owner->GetTransform();
    const cRay local = camera.ScreenToWorld(static_cast<float>(x), static_cast<float>(y), transform.m_worldMatrix);
    return transform.m_collisionShape.HitTest(local);
}

}  // namespace

// The log is reached as ::GetLog() because the plain name would find the member of this class,
// which returns the capture.
cPlaythrough::cPlaythrough(const std::string& dataRoot, const std::string& home)
    : m_dataRoot(dataRoot), m_home(home), m_params(std::make_unique<cAppStartParams>())
{
    // The game's log goes to stderr as well: ctest shows it when a section fails, and a fatal
    // content error ends the process before any test output.
    ::GetLog()->SetStderr(true);
}

cPlaythrough::~cPlaythrough()
{
    // The order matters: the exit save needs the live game, the game goes before the singletons it
    // uses, and the listener is taken off the player because it is a member of this object.
    // ShutDown does nothing if Quit or Terminate has already run it.
    ShutDown();
    m_main.reset();
    if (cSoundPlayer::IsCreated())
        GetSoundPlayer()->SetCallListener(nullptr);
    SingletoneBase::DestroyAll();
    // The next game in this process (another case) makes a new resource manager.
    cResourceManager::EndShutDown();
    // Start alone pushes the directory, so an object that was never started must not pop one.
    if (m_pushedDir)
        PopCurrentDir();
}

bool cPlaythrough::Start(const std::string& commandLine, const cStartOptions& options, std::string& error)
{
    setenv("XDG_DATA_HOME", m_home.c_str(), 1);
    // Sound plays on openal-soft's null device unless the caller chose one: never a real one.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // Relative paths resolve against the data root from here on, until the destructor restores the
    // directory.
    PushCurrentDir(FromSystemPath(m_dataRoot));
    m_pushedDir = true;
    GetSettings()->SetValue("headless", "true");
    // Applied after "headless", so an entry here with the same id replaces that value. They must
    // all be set before StartUp for the start-up to see them.
    for (const auto& [id, value] : options.settings)
        GetSettings()->SetValue(id, value);
    m_params->m_singleInstance = 0;
    m_commandLine = commandLine;  // the application keeps the parameters
    // A bare pointer into m_commandLine, which therefore has to stay unchanged for as long as the
    // game may read it.
    m_params->m_commandLine = m_commandLine.c_str();
    // The width decides for both: a height given without a width is ignored.
    if (options.screenWidth > 0)
        cHeadlessWindow::SetDefaultScreenSize(options.screenWidth, options.screenHeight);
    if (options.cheat)
        GetCheatManager()->SetEnabled(true, false, false);
    // Every screen of every section is checked for texts that do not fit, as in developer mode.
    SetTextFitWarnings(kTextFitTest, true);
    m_main = std::make_unique<cGameMain>();
    const bool started = m_main->StartUp(*m_params);
    // The default is shared by the process, so it is put back on success and on failure alike;
    // otherwise the next start would inherit this screen size.
    cHeadlessWindow::SetDefaultScreenSize(cHeadlessWindow::kScreenWidth, cHeadlessWindow::kScreenHeight);
    if (!started) {
        error = "the start-up stopped (exit code " + std::to_string(m_main->GetExitCode()) + ")";
        // Without m_main, IsRunning is false and ShutDown has nothing to do, so no exit save
        // follows a stopped start-up. The exit code has to be read before this.
        m_main.reset();
        return false;
    }
    m_userFolder = ToSystemPath(GetSettings()->GetProfileFolderPath());
    // Nothing has played yet: the first sounds come with the first frames.
    GetSoundPlayer()->SetCallListener(&m_sounds);
    // Borrowed from the application, never deleted here. If the cast fails, m_main stays set and
    // the destructor still shuts the game down.
    m_window = dynamic_cast<cHeadlessWindow*>(GetApplication()->GetPlatformWindow());
    if (m_window == nullptr) {
        error = "the game did not start on the headless window";
        return false;
    }
    // As the main loop's start does: the window is active from its first frame.
    GetApplication()->SetActive(true);
    // The pacing in Frame counts from this moment; without it the first deadline would lie near
    // the clock's zero.
    m_nextFrameAt = WallSeconds();
    GetApplication()->DriveClock(0.0);
    return true;
}

bool cPlaythrough::IsRunning() const
{
    return m_main != nullptr && !m_quitSeen && !m_shutDown;
}

void cPlaythrough::Frame()
{
    if (!IsRunning())
        return;
    cWin32Application* application = GetApplication();
    cWindowMessage message;
    // The queue is emptied before the update, so everything injected since the last frame is taken
    // together in this one. A quit message stops at once: no update, no draw, and the frame is not
    // counted.
    while (m_window->PeekMessage(message)) {
        if (message.m_type == WINDOW_MSG_QUIT) {
            m_quitSeen = true;
            return;
        }
        application->HandleMessage(message);
    }
    if (application->IsQuitRequested()) {
        m_quitSeen = true;
        return;
    }
    Game& game = *m_main->GetGame();
    // Seeded again in each frame, not once, so the numbers drawn in a frame do not depend on how
    // many frames went before it.
    if (m_seed)
        SeedRandom(*m_seed);
    if (application->IsActive()) {
        const double updateAt = WallSeconds();
        // When the update asks to end, this frame is still drawn and counted; IsRunning turns
        // false from then on.
        if (!game.Update(m_frameTime))
            m_quitSeen = true;
        const double drawAt = WallSeconds();
        const double drawCpuAt = ProcessCpuSeconds();
        // Drawn as ever, but unless asked for no pixel is made: the checks that look at the
        // screen draw the frame again themselves.
        cGpuDevice* device = GetGraphics()->GetDevice();
        device->SetScreenDrawing(m_screenDrawing);
        game.Render();
        // Left on between frames, so that DrawAndRead, which renders outside Frame, gets real
        // pixels.
        device->SetScreenDrawing(true);
        const double doneAt = WallSeconds();
        m_updateSeconds = drawAt - updateAt;
        m_drawSeconds = doneAt - drawAt;
        m_drawCpuSeconds = ProcessCpuSeconds() - drawCpuAt;
    } else {
        game.Idle();
    }
    ++m_frames;
    // The game's clock is its frames': the times it reads (timed clicks and drags, sound fades)
    // are the same at any load.
    application->DriveClock(m_frameTime);
    // Faster than real time, except while the game waits on something that runs in real time:
    // then paced to the wall clock (a frame that took longer is not made up for).
    m_nextFrameAt += m_frameTime;
    // Say the deadline has moved to 10.033 s and it is now 10.010 s: a paced frame sleeps 23 ms
    // and keeps 10.033 as the base for the next, so sleep errors do not add up. An unpaced or late
    // frame resets the base to now; otherwise a fast stretch would push the deadline far ahead and
    // the next paced frame would sleep it all off.
    const double now = WallSeconds();
    // Kept for FramesUntil, which uses it to decide whether this frame counts.
    m_workerWaited = IsWorkerBusy();
    if (m_nextFrameAt > now && (m_workerWaited || IsMovieSounding()))
        std::this_thread::sleep_for(std::chrono::duration<double>(m_nextFrameAt - now));
    else
        m_nextFrameAt = now;
}

bool cPlaythrough::FramesUntil(const std::function<bool()>& done, int frames)
{
    m_hang.clear();
    cBusyHangGuard guard;
    for (int counted = 0; counted < frames;) {
        // Tested before each frame, so a condition that already holds costs no frame. The test
        // after the loop covers the last counted frame.
        if (done())
            return true;
        // The game ended before the condition held: false with an empty GetHang, which tells this
        // case from stuck workers.
        if (!IsRunning())
            return false;
        Frame();
        // Uncounted frames could keep this loop going for ever, so the guard is what ends a wait
        // on workers that never finish.
        if (!guard.Allows(m_workerWaited)) {
            m_hang = "the wait " + guard.Message() + " (still busy: " + BusyWorkerNames(IsGameWorker) + ")";
            return false;
        }
        // How many frames a worker's real time takes depends on the machine: those are free.
        if (!m_workerWaited)
            ++counted;
    }
    return done();
}

cGameObject* cPlaythrough::FindObject(const std::string& path, std::string* why) const
{
    if (!cObjectManager::IsCreated() || path.empty())
        return nullptr;
    if (path.compare(0, 5, "slot:") == 0) {
        cGamePanel* panel = GetCurrentGamePanel();
        cInventorySlot* slot = panel != nullptr ? panel->GetInventory().FindSlot(path.substr(5)) : nullptr;
        if (slot == nullptr && why != nullptr)
            *why = "no slot of the strip holds " + path.substr(5);
        return slot;
    }
    cGameObject* object = GetObjectManager()->GetRoot();
    size_t begin = 0;
    if (path.compare(0, 7, "screen:") == 0) {
        // A screen's form by number, for names that objects nearer the root also bear.
        const size_t slash = std::min(path.find('/'), path.size());
        const int screen = std::atoi(path.substr(7, slash - 7).c_str());
        object = cScreenManager::IsCreated() ? GetScreenManager()->GetSlot(screen).GetForm() : nullptr;
        if (object == nullptr) {
            if (why != nullptr)
                *why = "screen " + path.substr(7, slash - 7) + " has no form";
            return nullptr;
        }
        begin = slash + 1;
    }
    while (begin <= path.size()) {
        // For "location_1_1/vase" the first name is characters 0 to 11 and end is 12; the next
        // begins at 13 and ends at 17, the path's size. Then begin is 18 and the loop stops. Each
        // name may lie at any depth below the last find, so levels between can be left out.
        size_t end = std::min(path.find('/', begin), path.size());
        std::string name = path.substr(begin, end - begin);
        cGameObject* next = object->FindDescendant(name);
        // A name that holds a slash ("Message Box (Yes/No )"): the next words joined on.
        for (size_t more = end; next == nullptr && more < path.size();) {
            // Words are joined one slash at a time and the shortest join that names an object
            // wins. If none does, name keeps its first piece, and that is what the message
            // reports.
            more = std::min(path.find('/', more + 1), path.size());
            if ((next = object->FindDescendant(path.substr(begin, more - begin))) != nullptr) {
                end = more;
                name = path.substr(begin, end - begin);
            }
        }
        if (next == nullptr) {
            if (why != nullptr) {
                *why = "no " + name + " below " + object->GetName() + " (its children:";
                for (const auto& child : object->GetChildren())
                    *why += " " + child->GetName();
                *why += ")";
            }
            return nullptr;
        }
        object = next;
        begin = end + 1;
    }
    return object;
}

cLocationForm* cPlaythrough::GetTopLocation() const
{
    GameMainForm* game = GetGameMainForm();
    cLocationForm* location = game != nullptr ? game->GetLocation() : nullptr;
    while (location != nullptr && location->GetSubLocations() != nullptr) {
        cLocationForm* open = location->GetSubLocations()->GetOpen();
        // A list that gives the location itself as the open one would keep this loop going for
        // ever.
        if (open == nullptr || open == location)
            break;
        location = open;
    }
    return location;
}

cScreenRect cPlaythrough::GetScreenRect() const
{
    const cGpuViewport v = GetGraphics()->GetScreenViewport();
    return {static_cast<int>(v.X), static_cast<int>(v.Y), static_cast<int>(v.X + v.Width),
            static_cast<int>(v.Y + v.Height)};
}

cScreenRect cPlaythrough::GetScreenBounds(cGameObject* object, bool clip, bool descendants) const
{
    // Starts inside out, so the first corner replaces all four. If left is still greater than
    // right at the end, no shape was found and the result is the empty rectangle.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    // One camera, chosen for the object, projects the descendants as well.
    const cCamera& camera = InputCamera(object)->GetCamera();
    // A std::function so that the lambda can call itself. Visibility is tested on children only:
    // the object asked for is measured even when hidden.
    std::function<void(cGameObject*)> add = [&](cGameObject* at) {
        cTransformNode& transform = at->GetTransform();
        if (transform.m_collisionShape.HasSource()) {
            const cBoundingBox box = transform.m_collisionShape.GetBounds();
            // All eight corners are projected because, after rotation and perspective, any of them
            // may be the outermost on screen.
            for (int i = 0; i < 8 && !box.IsEmpty(); ++i) {
                cVector3 world;
                TransformCoord(world, box.GetCorner(i), transform.m_worldMatrix);
                float x = 0.0f, y = 0.0f;
                ToScreen(camera, world, x, y);
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
        for (const auto& child : at->GetChildren())
            if (child->IsVisible() && descendants)
                add(child.get());
    };
    add(object);
    const cScreenRect screen = GetScreenRect();
    if (left > right)
        return {};
    // Rounded outwards so that partly covered pixels belong to the rectangle: 10.2 to 20.7 becomes
    // 10 to 21, with 21 excluded.
    if (!clip)
        return {static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)), static_cast<int>(std::ceil(right)),
                static_cast<int>(std::ceil(bottom))};
    // For shapes wholly off the screen the clipped edges cross or meet, and IsEmpty reports that.
    return {std::max(screen.left, static_cast<int>(std::floor(left))), std::max(screen.top, static_cast<int>(std::floor(top))),
            std::min(screen.right, static_cast<int>(std::ceil(right))),
            std::min(screen.bottom, static_cast<int>(std::ceil(bottom)))};
}

bool cPlaythrough::FindPointOn(cGameObject* object, cScreenPoint& point, std::string& why) const
{
    if (!object->IsVisibleInTree()) {
        why = "it is not visible";
        return false;
    }
    cGameObject* owner = ShapeOwner(object);
    if (owner == nullptr) {
        why = "neither it nor a descendant has a collision shape";
        return false;
    }
    const cCamera& camera = InputCamera(owner)->GetCamera();
    // This takes in the owner's visible descendants too, so it may be larger than the owner's own
    // shape; every candidate point is therefore tested with HitsAt.
    cScreenRect rect = GetScreenBounds(owner);
    if (rect.IsEmpty()) {
        why = "its collision shape lies off the screen";
        return false;
    }
    const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    if (HitsAt(owner, camera, cx, cy)) {
        point = {cx, cy};
        return true;
    }
    // A shape that misses its own centre (a ring, a picture's cut-out): the hitting point of a
    // grid over its rectangle nearest the centre.
    const int step = std::max(1, std::max(rect.right - rect.left, rect.bottom - rect.top) / 32);
    long best = -1;
    for (int y = rect.top; y < rect.bottom; y += step) {
        for (int x = rect.left; x < rect.right; x += step) {
            // The squared distance is enough to compare. It is checked before HitsAt, so points
            // farther than the best one cost no ray test. On a tie the first in row order stays.
            const long distance = long(x - cx) * (x - cx) + long(y - cy) * (y - cy);
            if ((best < 0 || distance < best) && HitsAt(owner, camera, x, y)) {
                best = distance;
                point = {x, y};
            }
        }
    }
    if (best < 0)
        why = "the pointer hits its collision shape nowhere on screen";
    return best >= 0;
}

bool cPlaythrough::FindPointBetween(cGameObject* from, cGameObject* to, double u, double v, cScreenPoint& point,
                                    std::string& why) const
{
    // With the places at x = 100 and x = 300, a u of 0.5 gives an offset of 100 from the first.
    // Values outside 0 to 1 reach beyond the two objects.
    const cVector3 a = from->GetTransform().m_worldMatrix.GetTranslation();
    const cVector3 b = to->GetTransform().m_worldMatrix.GetTranslation();
    return FindPointBeside(from, static_cast<float>(u) * (b.x - a.x), static_cast<float>(v) * (b.y - a.y), point, why);
}

bool cPlaythrough::FindPointBeside(cGameObject* object, float dx, float dy, cScreenPoint& point, std::string& why) const
{
    const cVector3 a = object->GetTransform().m_worldMatrix.GetTranslation();
    float x = 0.0f, y = 0.0f;
    ToScreen(InputCamera(object)->GetCamera(), {a.x + dx, a.y + dy, a.z}, x, y);
    const cScreenRect screen = GetScreenRect();
    // The point is filled in before the screen test, so the caller finds it set even when the
    // result is false.
    point = {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
    if (point.x < screen.left || point.y < screen.top || point.x >= screen.right || point.y >= screen.bottom) {
        why = "that place lies off the screen";
        return false;
    }
    return true;
}

void cPlaythrough::MovePointer(const cScreenPoint& point)
{
    m_pointer = point;
    m_window->InjectMouseMove(point.x, point.y);
    // The move is taken in the first frame; hover is decided in the second from its ray.
    Frame();
    Frame();
}

// The press carries no position, so the pointer has to be moved first.
void cPlaythrough::SetPrimaryButton(bool down)
{
    m_window->InjectMouseButton(MOUSE_BUTTON_LEFT, down);
    Frame();
    Frame();
}

void cPlaythrough::SetSecondaryButton(bool down)
{
    m_window->InjectMouseButton(MOUSE_BUTTON_RIGHT, down);
    Frame();
    Frame();
}

// Down and up go into separate frames, because messages queued together are all taken before a
// single update.
void cPlaythrough::PressKey(uint8_t code)
{
    m_window->InjectKey(code, true);
    Frame();
    m_window->InjectKey(code, false);
    Frame();
}

void cPlaythrough::HoldKey(uint8_t code, const std::string& utf8)
{
    if (code != 0)
        m_window->InjectKey(code, true);
    if (!utf8.empty())
        m_window->InjectText(utf8);
    // The hold is 0.1 s at 1/30 s a frame, so three frames pass with the key down before the
    // release is queued.
    RunFor(kKeyHoldSeconds);
    if (code != 0)
        m_window->InjectKey(code, false);
    Frame();
}

// All the messages wait for the one Frame at the end, so the key is already up again when that
// frame's update runs.
void cPlaythrough::TapKey(uint8_t code, const std::string& utf8)
{
    m_window->InjectKey(code, true);
    if (!utf8.empty())
        m_window->InjectText(utf8);
    m_window->InjectKey(code, false);
    Frame();
}

void cPlaythrough::TypeText(const std::vector<std::pair<uint8_t, std::string>>& presses)
{
    for (size_t i = 0; i < presses.size(); ++i) {
        // The pause comes between presses, not before the first or after the last. Two presses
        // take 4 + 3 + 4 = 11 frames: each is three held and one for the release.
        if (i > 0)
            RunFor(kKeyHoldSeconds);
        HoldKey(presses[i].first, presses[i].second);
    }
}

void cPlaythrough::RunFor(float seconds)
{
    // Rounded to the nearest frame: 0.5 s is 15 frames, while 0.01 s rounds to 0 and is raised to
    // 1.
    const int frames = std::max(1, static_cast<int>(std::lround(seconds / m_frameTime)));
    for (int i = 0; i < frames && IsRunning(); ++i)
        Frame();
}

std::string cPlaythrough::GetWindowTitle() const
{
    return m_window != nullptr ? m_window->GetTitle() : std::string();
}

bool cPlaythrough::Quit(std::string& error)
{
    // The game ended its loop itself (a confirmed quit): only the exit save is left.
    if (HasLoopEnded()) {
        ShutDown();
        return true;
    }
    if (!IsRunning()) {
        error = "the game is not running";
        return false;
    }
    m_window->InjectClose();
    // The close is a request that the game works off in its frames. Sixty of them, two seconds of
    // its time, are the limit.
    for (int i = 0; i < 60 && IsRunning(); ++i)
        Frame();
    if (IsRunning()) {
        error = "the main loop went on after the window was closed";
        return false;
    }
    ShutDown();
    return true;
}

// The handlers must be in place before the signal is raised, as the default action of SIGTERM ends
// the whole process. raise returns only after the handler has run, so the frames that follow can
// act on the request.
bool cPlaythrough::Terminate(std::string& error)
{
    if (!IsRunning()) {
        error = "the game is not running";
        return false;
    }
    // The handlers the program's entry installs before the start-up.
    InstallTerminationHandlers();
    ::raise(SIGTERM);
    for (int i = 0; i < 60 && IsRunning(); ++i)
        Frame();
    if (IsRunning()) {
        error = "the main loop went on after SIGTERM";
        return false;
    }
    ShutDown();
    // Cleared last, so that the request does not outlive this game.
    ClearTerminationRequest();
    return true;
}

void cPlaythrough::ShutDown()
{
    if (m_main == nullptr || m_shutDown)
        return;
    // Set before the call, so the exit save runs once however many of Quit, Terminate and the
    // destructor come here. m_main stays alive for the destructor to release.
    m_shutDown = true;
    m_main->ShutDown();
}

std::vector<uint32_t> cPlaythrough::DrawAndRead(uint32_t& width, uint32_t& height)
{
    std::vector<uint32_t> pixels;
    width = height = 0;
    if (!IsRunning())
        return pixels;
    // Renders without an update, so the game's state and clock stay where the last Frame left
    // them. When the game is not running or the read fails, the result is empty.
    m_main->GetGame()->Render();
    if (!GetGraphics()->GetDevice()->ReadPixels(nullptr, &pixels, &width, &height))
        pixels.clear();
    return pixels;
}

cPlaythrough::cPointChanges cPlaythrough::CountChangedPoints(cGameObject* object, const std::vector<cScreenPoint>& points)
{
    // Channels this close are one colour: exact pictures round by a step or two.
    constexpr int kSameColour = 4;
    cPointChanges result;
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> with = DrawAndRead(width, height);
    const bool visible = object->IsVisible();
    // No update runs between the two drawings, so what differs is what this object and its subtree
    // put on the screen.
    object->SetVisible(false);
    GetObjectManager()->RefreshFlags(object);
    const std::vector<uint32_t> without = DrawAndRead(width, height);
    object->SetVisible(visible);
    GetObjectManager()->RefreshFlags(object);
    // Drawn a third time so that the back buffer shows the object again.
    m_main->GetGame()->Render();
    if (with.size() != without.size() || with.size() != size_t(width) * height)
        return result;
    // The largest difference among the three colour channels; alpha is left out. For 0xFF102030
    // and 0xFF102838 the differences are 0, 8 and 8, so the result is 8, which counts as changed.
    auto distance = [](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8)
            most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return most;
    };
    for (const cScreenPoint& p : points) {
        if (p.x < 0 || p.y < 0 || p.x >= int(width) || p.y >= int(height))
            continue;
        // Rows follow each other without gaps: at a width of 800 the point (5, 2) is element 1605.
        const uint32_t a = with[size_t(p.y) * width + p.x], b = without[size_t(p.y) * width + p.x];
        // Black in both pictures means nothing was drawn there, so the point enters neither count.
        if (distance(a, 0) <= kSameColour && distance(b, 0) <= kSameColour)
            continue;
        ++result.drawn;
        result.changed += distance(a, b) > kSameColour ? 1 : 0;
    }
    return result;
}

bool cPlaythrough::SaveScreenshot(const std::string& path, std::string& error)
{
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = DrawAndRead(width, height);
    if (pixels.empty()) {
        error = "the back buffer could not be read";
        return false;
    }
    std::vector<uint8_t> rgba(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Reorders each pixel into the bytes R, G, B, A: 0xAA112233 becomes 11 22 33 FF.
        rgba[i * 4 + 0] = uint8_t(pixels[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(pixels[i]);
        rgba[i * 4 + 3] = 0xFF;  // the screen is opaque whatever the blending left in alpha
    }
    std::vector<uint8_t> png;
    if (!EncodePng(rgba.data(), int(width), int(height), png)) {
        error = "the PNG could not be made";
        return false;
    }
    // Written beside the target and renamed when complete, so a failed write leaves an earlier
    // picture at the path untouched.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr || std::fwrite(png.data(), 1, png.size(), file) != png.size()) {
        if (file != nullptr)
            std::fclose(file);
        error = "could not write " + temporary;
        return false;
    }
    std::fclose(file);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "could not rename " + temporary;
        return false;
    }
    return true;
}

