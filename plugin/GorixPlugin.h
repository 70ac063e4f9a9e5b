// The plug-in object: the global tab, the file handlers and the registry of
// loaded datasets.
#pragma once

#include "sdk/velmora/VelmoraInterface.h"
#include "origin/fit/FitNoise.h"
#include "origin/estimate/SearchProgress.h"
#include "parallel/WorkerPool.h"
#include "plugin/ControlSet.h"

#include <list>
#include <map>
#include <memory>
#include <string>

class Gorix;

class GorixPlugin : public velmora::mvVRPlugin, public velmora::mvTUIListener {
public:
    GorixPlugin();
    ~GorixPlugin() override;
    GorixPlugin(const GorixPlugin&) = delete;
    GorixPlugin& operator=(const GorixPlugin&) = delete;

    // Hangs trajectoriesGroup below the host's objects root; always true.
    bool init() override;
    void preFrame() override;

    // Creates a dataset for the file and registers it under its name (a
    // dataset already registered under that name stays alive in `datasets`).
    // Always 0.
    int loadDataset(const char* fileName, osg::Group* parent);
    // Deletes the dataset registered under the name; 1 when there is none.
    int unloadDataset(const char* fileName);

    // Global controls: recompute every dataset, or hand on the origin speed.
    void tabletValueEvent(velmora::mvTUIElement* element) override;
    // "wrteResults" writes the results file.
    void tabletPushEvent(velmora::mvTUIElement* element) override;

    // Writes res<N>.csv into the current directory, N the origin speed field
    // truncated to an int.
    void writeResults();

    // The lowest block of panel rows (0, 1, 2, ...) that no live dataset uses.
    int lowestFreePanelIndex() const;

    // The load and unload callbacks of every file handler record.
    static int loadStainFile(const char* fileName, osg::Group* parent);
    static int unloadStainFile(const char* fileName);

    velmora::mvTUITab* tab = nullptr;
    velmora::mvTUIToggleButton* airResistanceButton = nullptr;
    velmora::mvTUIToggleButton* originTypeButton = nullptr;
    velmora::mvTUIToggleButton* ignoreUpwardButton = nullptr;
    velmora::mvTUIToggleButton* allToAllButton = nullptr;
    velmora::mvTUILabel* angleLabel = nullptr;
    velmora::mvTUIEditFloatField* angleEdit = nullptr;       // degrees
    velmora::mvTUIButton* writeResultsButton = nullptr;
    velmora::mvTUIEditFloatField* originVelocityEdit = nullptr; // m/s
    osg::ref_ptr<osg::Group> trajectoriesGroup;
    // File name, exactly as the host passed it, to the dataset last loaded
    // under it; byte-wise order.
    std::map<std::string, Gorix*> datasetsByName;
    // Every live dataset in load order; owning.
    std::list<Gorix*> datasets;
    // The threads that share the pair searches, trajectory updates and
    // candidate speeds of an event: as many lanes as GORIX_THREADS asks for
    // when the plug-in is created, one (no thread at all) by default. Never
    // null while the plug-in lives.
    std::unique_ptr<WorkerPool> workerPool;

    // For a host beyond the tablet: the file the last "wrteResults" wrote, as
    // opened (relative to the current directory); empty before the first and
    // after one that could not open its file.
    std::string resultsFile;
    // For a host beyond the tablet: called after every candidate of an
    // origin-speed search, with the context beside it. Null (the start
    // value): the search reports nothing.
    OriginSearchProgressHook searchProgressHook = nullptr;
    void* searchProgressContext = nullptr;
    // For a host beyond the tablet: told how far a long origin estimate has
    // got (a file of thousands of stains), with the context beside it. Null
    // (the start value): the estimate reports nothing.
    EstimateProgressHook estimateProgressHook = nullptr;
    void* estimateProgressContext = nullptr;
    // For a host beyond the tablet: told how far a dataset's other long
    // phases have got (reading its file, its trajectories, its fit), with
    // the context beside it. Null (the start value): nothing is reported.
    PhaseProgressHook phaseProgressHook = nullptr;
    void* phaseProgressContext = nullptr;
    // Seconds a phase runs before it reports (kPhaseProgressAfter).
    double phaseProgressAfter = kPhaseProgressAfter;
    // The measuring noise and the systematic floor that every dataset's
    // origin fit assumes (a host may set them before it loads files).
    originfit::FitNoise fitNoise;

    static GorixPlugin* plugin;
    static const velmora::FileHandler fileHandlers[3];

private:
    void recomputeAllDatasets();

    // The eight controls of the tab's row 0, in creation order.
    ControlSet tabControls_;
};
