// One loaded stain file: its panel of controls, its drops, its scene subtree
// and its region-of-origin estimate.
#pragma once

#include "dataset/OriginFitView.h"
#include "sdk/velmora/VelmoraInterface.h"
#include "origin/estimate/OriginEstimate.h"
#include "origin/fit/OriginMixture.h"
#include "origin/pairs/SegmentTable.h"
#include "origin/estimate/StreamedEstimate.h"
#include "plugin/ControlSet.h"

#include <osg/Geode>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include <cstdint>
#include <string>
#include <vector>

class Drop;
class WorkerPool;

class Gorix : public velmora::mvTUIListener {
public:
    // Builds the panel, reads the file with the reader its name ends in, hangs
    // the group below `parent` (the objects root when null), splits the drops
    // into two sides and runs the first origin estimate.
    Gorix(std::string fileName, osg::Group* parent);
    // Removes the panel, deletes the drops and detaches the group.
    ~Gorix() override;
    Gorix(const Gorix&) = delete;
    Gorix& operator=(const Gorix&) = delete;

    // Speed, length and fluid controls re-solve speeds and recompute the
    // trajectories and the origin; the colour button recolours the lines.
    void tabletValueEvent(velmora::mvTUIElement* element) override;
    // "minError" runs minimumDeviationSearch().
    void tabletPushEvent(velmora::mvTUIElement* element) override;

    void loadNFI(std::string fileName);
    void loadNFIX(std::string fileName);
    void loadDXF(std::string fileName);

    // Estimates the region of origin from the closest approaches of pairs of
    // trajectories; leaves the previous estimate when no pair succeeds.
    void computeOrigin();
    // Starts every drop so that it reaches `originSpeed` (m/s) at the source,
    // then recomputes and reports the origin.
    void setOriginVelocity(float originSpeed);
    // Tries origin speeds from 3.5 to 21.5 m/s in steps of 0.05 and keeps the
    // one whose origin estimate has the smallest deviation.
    void minimumDeviationSearch();
    // Recomputes every drop's trajectory (the drops side by side on the
    // plug-in's worker pool), then shows them in drop order.
    void updateAllTrajectories();
    // updateAllTrajectories() and then, while the plug-in's "Origin
    // Computation Type" is on, computeOrigin(); the trajectories are shown
    // on the host's thread while the worker threads search the estimate's
    // rows, which read nothing of the scene.
    void updateTrajectoriesAndOrigin();
    // Fits the region of origin to the drops as they stand, from the previous
    // fit when there is one, and shows and reports it (dataset/GorixFit.cpp).
    // Does nothing while `runsOriginFit` is off.
    void fitOrigin();
    // fitOrigin() while the plug-in's "Origin Computation Type" is on.
    void fitOriginIfEnabled();

    velmora::mvTUIFloatSlider* velocitySlider = nullptr;       // m/s start speed, or kappa for NFIX files
    velmora::mvTUILabel* velocityLabel = nullptr;
    velmora::mvTUIFloatSlider* originVelocitySlider = nullptr; // m/s at the source
    velmora::mvTUILabel* originVelocityLabel = nullptr;
    velmora::mvTUIFloatSlider* lengthSlider = nullptr;         // m, trajectory length limit
    velmora::mvTUILabel* lengthLabel = nullptr;
    velmora::mvTUIColorButton* lineColorButton = nullptr;
    velmora::mvTUILabel* lineColorLabel = nullptr;
    velmora::mvTUILabel* originLabel = nullptr;
    velmora::mvTUILabel* fileNameLabel = nullptr;              // its name is the file name
    velmora::mvTUILabel* rhoLabel = nullptr;
    velmora::mvTUIEditFloatField* rhoEdit = nullptr;           // kg/m³
    velmora::mvTUILabel* viscosityLabel = nullptr;
    velmora::mvTUIEditFloatField* viscosityEdit = nullptr;     // Pa·s
    velmora::mvTUILabel* surfaceTensionLabel = nullptr;
    velmora::mvTUIEditFloatField* surfaceTensionEdit = nullptr; // N/m
    velmora::mvTUIButton* minErrorButton = nullptr;
    double standardDeviation = 0.0;  // m, spread of the intersection points about `origin`
    // For a host beyond the tablet: whether `origin` was estimated from the
    // trajectories as they stand. False before the first estimate, and after
    // the trajectories were traced again without an estimate that found a
    // pair (no pair met, or "Origin Computation Type" off): the label then
    // still shows an estimate of earlier settings.
    bool estimateCurrent = false;
    // Whether an origin estimate ever succeeded (the label then shows one,
    // not the bare "origin:" it starts with); set by every estimate that
    // found a pair, never cleared.
    bool hasEstimate = false;
    osg::Vec3f origin;               // m, (0, 0, 0) until an estimate succeeds
    std::vector<Drop*> drops;        // file order; owning
    std::vector<Drop*> upperHalfDrops;
    std::vector<Drop*> lowerHalfDrops;
    osg::MatrixTransform* originTransform = nullptr;
    osg::Geode* originGeode = nullptr;
    osg::Sphere* originSphere = nullptr;
    osg::ShapeDrawable* originDrawable = nullptr;
    osg::ref_ptr<osg::Group> datasetGroup;
    float floorHeight = 0.0f;        // m

    // The block of five panel rows this dataset occupies: rows 5i+1 to 5i+5.
    int panelIndex = 0;
    // Set by the NFIX reader: `velocitySlider` carries kappa, not a speed.
    bool velocitySliderCarriesKappa = false;
    // The fitted region of origin beside the estimate: the fit, its label and its marker.
    OriginFitView fit;
    // The stains of the last fit separated into the origins of the blows
    // that cast them (originfit::fitOriginMixture), where a host asked for
    // it: a mixture costs several fits, more than a panel event may take, so
    // no event runs it. `fitted` false until then.
    originfit::OriginMixtureResult origins;
    // Whether an estimate may take a pair's result from the last estimate
    // when its start segments and the part of both trajectories its search
    // read are the same bit for bit, or resume the kept search where the
    // trajectories changed (the results are the same either way; off, every
    // pair is searched afresh).
    bool reusePairSearches = true;
    // Whether a fit whose drops, noise and start the event left as they were
    // (a length limit beyond every path its traces took, a pairing or angle
    // change) is kept rather than computed again from the start it had (the
    // same bits either way; off, it is computed again).
    bool keepUnchangedFit = true;
    // Whether fitOrigin() fits at all. Only the benchmarks switch it off, to
    // time an event without its fit; the last fit then stays as it was.
    bool runsOriginFit = true;
    // Pairs of the last estimate (with reuse) whose result was taken whole
    // from the one before, whose search was resumed, and that were searched.
    size_t reusedPairSearches() const { return pairSearchMemo_.reusedPairs(); }
    size_t resumedPairSearches() const { return pairSearchMemo_.resumedPairs(); }
    size_t memoPairSearches() const { return pairSearchMemo_.searchedPairs(); }
    // Whether "minError" stops searching a candidate's pairs once the points
    // found so far show that its deviation cannot be below one already
    // known, and takes that path on the host's thread as well when there is
    // no worker thread (the same outcome either way; off, one thread tries
    // the candidates one by one through computeOrigin).
    bool prunesCandidates = true;
    // Pairs the candidates of the last "minError" search tried side by side
    // had to search (those the angle test lets through), and those of them
    // skipped because the candidate could not win.
    size_t candidatePairs() const { return candidatePairs_; }
    size_t skippedCandidatePairs() const { return skippedCandidatePairs_; }
    // The room, in intersection points of 12 B, of what an estimate keeps for
    // its deviation (the points, or the end cells of the searches in a few
    // bits a pair); past it it searches the remaining rows again (the results
    // are the same either way).
    size_t estimatePointBudget = origin::StreamedEstimate::kPointBudget;
    // Whether the last estimate searched rows twice (what it kept did not
    // reach its last row).
    bool estimateSearchedTwice() const { return estimateSearchedTwice_; }
    // The rows whose points the last estimate made again from their end
    // cells for the deviation.
    size_t estimateRowsRemade() const { return estimateRowsRemade_; }

private:
    void createPanel(const std::string& fileName);
    void readFile(const std::string& fileName);
    void splitSides();
    void buildOriginMarker();
    // Steps of a speed, length or fluid control change.
    void applySpeedAndFluidControls(velmora::mvTUIElement* element);
    void applyLineColor();
    // Gives every drop the length slider's limit: the one place the panel's
    // length reaches the drops after they are made.
    void applyLengthLimit();
    // Sets the range of originVelocitySlider from velocitySlider and the
    // largest origin-speed offset of the drops.
    void updateOriginVelocityRange();
    void computeOriginIfEnabled();
    void reportOrigin() const;
    // The trace half of updateAllTrajectories(): the drops' trajectories
    // made again and left to show (showTrajectories).
    void traceAllTrajectories();
    // Shows the trajectories the last trace left to show, in drop order;
    // nothing when none are left.
    void showTrajectories();
    // computeOrigin() but for the trajectories left to show, which it shows
    // beside the estimate's rows when it searches any.
    void estimateOrigin();
    // Begins the memo for an estimate of rowCount × columnCount pairs of
    // drops (all to all, or the upper side against the lower); null when
    // reuse is off or the pairs are too many.
    PairSearchMemo* beginPairSearchMemo(bool allToAll, size_t rowCount, size_t columnCount, WorkerPool& pool);
    // Shows an estimate of `count` points: `standardDeviation`, the marker,
    // `origin` and the label.
    void showEstimate(int64_t count, const osg::Vec3f& mean, double deviation);
    // The candidates of minimumDeviationSearch from `candidate` on, tried
    // side by side on the worker pool (GorixCandidates.cpp); the search's
    // running best and count go on as one by one.
    void tryCandidatesSideBySide(float candidate, int& candidateNumber, double& bestDeviation, bool& found,
                                 float& bestSpeed);

    // The seventeen controls of the panel, in creation order, and the fit's
    // label from the first fit on.
    ControlSet panelControls_;
    // The estimate's sums, pair counts and kept points; kept between calls
    // so that their storage is reused.
    origin::StreamedEstimate streamedEstimate_;
    bool estimateSearchedTwice_ = false;
    size_t estimateRowsRemade_ = 0;
    size_t candidatePairs_ = 0;
    size_t skippedCandidatePairs_ = 0;
    // Unit velocity directions of the drops during an all-to-all estimate,
    // one per drop; kept between calls so that its storage is reused.
    std::vector<osg::Vec3f> unitDirections_;
    // The drops as the estimate reads them (all of them, or the upper side),
    // and the lower side; kept between calls so that their storage is reused.
    std::vector<origin::DropView> dropViews_;
    std::vector<origin::DropView> lowerViews_;
    // Every drop's `segments` were made from its points by the last
    // trajectory update, and no estimate has run since (the estimate then
    // makes none itself; it clears this).
    bool segmentsCurrent_ = false;
    // The last trace's trajectories are not shown yet.
    bool trajectoriesToShow_ = false;
    // The last estimate's pair-search results, and the trajectories it
    // compares with them: those of dropViews_, then lowerViews_ (storage kept
    // between calls).
    PairSearchMemo pairSearchMemo_;
    std::vector<approach::TrajectoryView> memoPaths_;
    std::vector<const void*> memoIds_;
};

// Hands one candidate's outcome of the "minError" search to the host's
// progress hook, when it set one; without a hook nothing happens.
void reportOriginSearchProgress(const Gorix& dataset, int candidate, float speed, bool found, float bestSpeed,
                                double bestDeviation);

// The colour (RGBA) of the dataset's line colour button.
osg::Vec4f lineColorOf(const Gorix& dataset);
