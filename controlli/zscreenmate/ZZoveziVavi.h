// The screen-mate engine: TZZoveziVavi turns the form it is given into a
// mate that walks over the desktop, animated by short action scripts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "controlli/zscreenmate/frame_cache.h"
#include "controlli/zscreenmate/mate_place.h"
#include "controlli/zscreenmate/string_list.h"
#include "controlli/zscreenmate/tunables.h"
#include "desktop/bitmap.h"
#include "desktop/desktop.h"
#include "desktop/meet_messages.h"
#include "desktop/owner_form.h"
#include "desktop/region.h"
#include "desktop/types.h"

namespace zscreenmate {

using desktop::TColor;
using desktop::TMouseButton;
using desktop::TPoint;
using desktop::TShiftState;

// The kind of a request to the host.
enum TZActionType : std::uint8_t { atFall = 1, atMeet = 2, atLand = 3, atEdge = 4 };

// Messages between mates.
constexpr std::uint32_t WM_MATE_MEET_MIRRORED = desktop::kMeetMessageMirrored;
constexpr std::uint32_t WM_MATE_MEET_UNMIRRORED = desktop::kMeetMessageUnmirrored;

// One parsed step of an action script.
struct TZActionFrame {
    std::int32_t Interval = 0;  // milliseconds; 0 ends the action
    std::int32_t Frame = 0;
    std::int32_t DX = 0;
    std::int32_t DY = 0;
    std::int32_t LoopTo = 0;  // 1-based step to jump back to; 0 for none
    std::string Sound;
    std::int32_t Flip = 0;  // 1 toggles the mirroring on entering the step
};

// A script holds at most kMaxSteps steps; the table keeps room for the
// terminator after the last one.
constexpr int kMaxSteps = 50;
constexpr int kActionFrameCount = kMaxSteps + 1;

// The step table and the move being applied. There is one of each per
// process, shared by every mate in it: the last script parsed fills the table
// for all of them.
struct TZSharedSteps {
    std::array<TZActionFrame, kActionFrameCount> ActionFrames{};
    std::int32_t StepDX = 0;
    std::int32_t StepDY = 0;

    // Back to the state at program start: every entry zero, no move.
    void Reset() { *this = TZSharedSteps{}; }
};

// The process's one step table and move.
TZSharedSteps& SharedSteps();

// What a mate's state looks like from outside, copied at one moment; for
// the trace and for tests.
struct TZMateState {
    TZMatePlace FPlace = mpNone;
    bool FAccelerateFall = false;
    std::int32_t FSpeedFactor = kSpeedFactorDefault;
    bool FNeedsPaint = true;
    bool FRunning = false;
    bool FMirrored = false;
    std::int32_t FAnchorY = 0;
    std::int32_t FAnchorX = 0;
    TPoint FPosition;
    std::string FActionText;
    std::int32_t FStep = 0;
    std::int32_t FRepeatCount = 0;
    bool Visible = true;
};

// Token number Index (from 0) of Text split at Sep; empty when there is none.
std::string GetToken(std::string_view Sep, std::int32_t Index, std::string_view Text);
// Number of tokens of Text split at Sep.
std::int32_t CountTokens(std::string_view Sep, std::string_view Text);
// Decimal, or hexadecimal after 0x/0X, into a signed 32-bit integer; throws
// EConvertError "'%s' is not a valid integer value" for anything else.
std::int32_t StrToInt(std::string_view text);

// The smaller of two bytes.
std::uint8_t MinByte(std::uint8_t A, std::uint8_t B);
// The region of all pixels whose colour lies outside the range KeyColor to
// KeyColor + Tolerance (per channel, capped at 255), as one rectangle per run
// of neighbouring outside pixels of a row, rows from the top.
desktop::Region BuildShapeRegion(const desktop::Bitmap& Bitmap, TColor KeyColor, TColor Tolerance);

using TZNeedAction = std::function<void(TZActionType ActionType, std::string& Action)>;
using TMouseDownNotify = std::function<void(const std::string& ID, TMouseButton Button, TShiftState Shift,
                                            std::int32_t X, std::int32_t Y)>;
using TMouseUpNotify = TMouseDownNotify;
using TMouseMoveNotify =
    std::function<void(const std::string& ID, TShiftState Shift, std::int32_t X, std::int32_t Y)>;

// The screen-mate component: it owns the timer, the frame bitmaps and the
// animation state of one mate, and moves the form it was given.
class TZZoveziVavi : public desktop::MouseTarget {
public:
    // Interval used to look again for an action when the one chosen has no
    // step to show.
    static constexpr std::int32_t kEmptyActionRetryMs = 100;

    TZZoveziVavi(desktop::Desktop& Desktop, desktop::OwnerForm& Owner);
    ~TZZoveziVavi() override;
    TZZoveziVavi(const TZZoveziVavi&) = delete;
    TZZoveziVavi& operator=(const TZZoveziVavi&) = delete;

    void Loaded() {}
    void SetParent(desktop::Control* Parent);
    desktop::Control* Parent() const { return FParent; }

    // Published properties.
    TColor KeyColor() const { return FKeyColor; }
    void SetKeyColor(TColor Value) { FKeyColor = Value; }
    TColor Tolerance() const { return FTolerance; }
    void SetTolerance(TColor Value) { FTolerance = Value; }
    TMouseDownNotify OnMouseDownNotify;
    TMouseUpNotify OnMouseUpNotify;
    TMouseMoveNotify OnMouseMoveNotify;
    TStringList& Actions() { return FActions; }
    // Copies the lines; the component keeps the one list it owns.
    void SetActions(const TStringList& Value) { FActions.Assign(Value); }
    TZNeedAction OnNeedAction;
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }
    // Frames and sounds from files in the current directory instead of the
    // program's resources.
    bool ExternalRes() const { return FExternalRes; }
    void SetExternalRes(bool Value) { FExternalRes = Value; }
    const std::string& ExtFilePrefix() const { return FExtFilePrefix; }
    void SetExtFilePrefix(std::string Value) { FExtFilePrefix = std::move(Value); }
    // Step sounds play only while this is on.
    bool SoundOn() const { return FSoundOn; }
    void SetSoundOn(bool Value) { FSoundOn = Value; }

    // The host arms the mate (true) and stops it (false, before a drag or
    // when closing); ticks do nothing while it is off.
    void SetRunning(bool Value) { FRunning = Value; }
    // The host turns on the speeding-up of falls once the first fall began.
    void SetAccelerateFall(bool Value) { FAccelerateFall = Value; }

    // A copy of the state, for reading.
    TZMateState State() const;
    const desktop::Bitmap& FrameBitmap() const { return FFrameBitmap; }
    const desktop::Bitmap& MaskBitmap() const { return FMaskBitmap; }
    const std::optional<desktop::Region>& Region() const { return FRegion; }
    const desktop::Timer& Timer() const { return *FTimer; }

    // Mouse methods, in the form's client coordinates.
    void MouseDown(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) override;
    void MouseMove(TShiftState Shift, std::int32_t X, std::int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, std::int32_t X, std::int32_t Y) override;
    void NotifyMouseDown(const std::string& ID, TMouseButton Button, TShiftState Shift, std::int32_t X,
                         std::int32_t Y);
    void NotifyMouseUp(const std::string& ID, TMouseButton Button, TShiftState Shift, std::int32_t X,
                       std::int32_t Y);
    void NotifyMouseMove(const std::string& ID, TShiftState Shift, std::int32_t X, std::int32_t Y);

    // The anchor model.
    void SetAnchorX(std::int32_t A);
    void SetAnchorY(std::int32_t A);
    void MoveAnchorTo(TPoint P);

    void SetSpeedFactor(std::int32_t V);

    // Scripts and the clock.
    void StartAction(const std::string& Text);
    void TimerTick();

    // Frame display and sounds.
    void ShowFrame(std::int32_t N);
    void Update();
    void FitOwnerToFrame();
    void PlayStepSound(const std::string& S);

    // Movement.
    void MoveStep();
    TZMatePlace ClassifyPlace();
    desktop::WindowHandle SurfaceWindowAt(TPoint Point, bool& IsMate);
    void Respawn();

    // Encounters: the application's message hook.
    void AppMessage(desktop::TMsg& Msg, bool& Handled);

    // Called at the end of every tick that ran, and after every meet message
    // the hook received; for tracing.
    std::function<void()> OnTick;
    std::function<void(const desktop::TMsg& Msg, bool Handled)> OnMeetMessage;

private:
    // Tests arrange a case by writing the state directly.
    friend class TZZoveziVaviInternals;

    desktop::Bitmap FMaskBitmap;
    desktop::Bitmap FFrameBitmap;
    std::unique_ptr<desktop::Timer> FTimer;
    TZMatePlace FPlace = mpNone;
    bool FAccelerateFall = false;
    std::int32_t FSpeedFactor = kSpeedFactorDefault;
    std::optional<desktop::Region> FRegion;
    std::string FNotifyID;
    bool FNeedsPaint = true;
    bool FRunning = false;
    bool FMirrored = false;
    std::int32_t FAnchorY = 0;
    std::int32_t FAnchorX = 0;
    TPoint FPosition;
    std::string FActionText;
    std::int32_t FStep = 0;
    std::int32_t FRepeatCount = 0;
    bool Visible = true;  // the control's own visibility
    bool FShowHint = true;
    bool FExternalRes = false;
    std::string FExtFilePrefix;
    bool FSoundOn = false;

    void ParseActionText();
    bool MeetFellowMate(bool startsWhenMirrored);
    bool CurrentActionIsEmpty() const;
    void WaitForNextAction();
    FramePicture LoadFramePicture(std::int32_t N) const;
    desktop::Bitmap LoadFrameBitmap(std::int32_t N) const;

    desktop::Desktop& FDesktop;
    desktop::OwnerForm& FOwner;
    desktop::Control* FParent = nullptr;
    TStringList FActions;
    TColor FKeyColor = desktop::clWhite;
    TColor FTolerance = desktop::clBlack;
    FrameCache FFrameCache;
};

}  // namespace zscreenmate
