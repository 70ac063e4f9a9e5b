/*
 * Builds the plug-in's tab with its global controls, creates the worker pool, registers the file
 * handlers and takes all of it down again. File callbacks reach the object through the static
 * plugin pointer that the constructor sets. Tablet events arrive at tabletValueEvent and
 * tabletPushEvent, which tell the controls apart by pointer. A changed trajectory setting goes
 * through recomputeAllDatasets, while a new origin speed is handed to the datasets directly. The
 * trajectories group joins the scene only in init.
 */
#include "plugin/GorixPlugin.h"

#include "dataset/Gorix.h"
#include "dataset/Drop.h"

#include <cstdio>

GorixPlugin* GorixPlugin::plugin = nullptr;

GorixPlugin::GorixPlugin() : velmora::mvVRPlugin("Gorix"), velmora::mvTUIListener()
{
    std::fprintf(stderr, "GorixPlugin::GorixPlugin\n");
    plugin = this;

    // Filled by lanesFromEnvironment when it has something to report; the pool is created either
    // way and the text goes to stderr.
    std::string threadProblem;
    workerPool = std::make_unique<WorkerPool>(threads::lanesFromEnvironment(threadProblem));
    if (!threadProblem.empty()) std::fprintf(stderr, "%s\n", threadProblem.c_str());

    trajectoriesGroup = new osg::Group;
    trajectoriesGroup->setName("Gorix_Trajectories");

    tab = new velmora::mvTUITab("Gorix", velmora::mvVRTui::instance()->topFolder->getID());
    tab->setPos(0, 0);
    const int parent = tab->getID();

    airResistanceButton = tabControls_.own(new velmora::mvTUIToggleButton("Air Resistance", parent, true));
    airResistanceButton->setEventListener(this);
    airResistanceButton->setPos(0, 0);

    originTypeButton = tabControls_.own(new velmora::mvTUIToggleButton("Origin Computation Type", parent, true));
    originTypeButton->setEventListener(this);
    originTypeButton->setPos(1, 0);

    ignoreUpwardButton = tabControls_.own(new velmora::mvTUIToggleButton("Ignore upward", parent, true));
    ignoreUpwardButton->setEventListener(this);
    ignoreUpwardButton->setPos(2, 0);
    ignoreUpwardButton->setState(false);

    allToAllButton = tabControls_.own(new velmora::mvTUIToggleButton("All to all", parent, true));
    allToAllButton->setEventListener(this);
    allToAllButton->setPos(3, 0);
    allToAllButton->setState(true);

    angleLabel = tabControls_.own(new velmora::mvTUILabel("Angle", parent));
    angleLabel->setPos(4, 0);

    angleEdit = tabControls_.own(new velmora::mvTUIEditFloatField("angleEdit", parent, 5.0f));
    angleEdit->setEventListener(this);
    angleEdit->setPos(5, 0);
    angleEdit->setValue(20.0f);

    writeResultsButton = tabControls_.own(new velmora::mvTUIButton("wrteResults", parent));
    writeResultsButton->setEventListener(this);
    writeResultsButton->setPos(6, 0);

    originVelocityEdit = tabControls_.own(new velmora::mvTUIEditFloatField("originVelocity", parent, 19.0f));
    originVelocityEdit->setEventListener(this);
    originVelocityEdit->setPos(7, 0);
    originVelocityEdit->setValue(19.0f);

    // Registered last, because a load callback needs the plugin pointer and the worker pool. The
    // records are static, so the destructor can unregister the same addresses.
    for (const velmora::FileHandler& handler : fileHandlers)
        velmora::mvVRFileManager::instance()->registerFileHandler(&handler);
}

GorixPlugin::~GorixPlugin()
{
    std::fprintf(stderr, "GorixPlugin::~GorixPlugin\n");
    for (const velmora::FileHandler& handler : fileHandlers)
        velmora::mvVRFileManager::instance()->unregisterFileHandler(&handler);

    // Walks the list and not the map: a dataset whose name was loaded a second time is found only
    // in the list.
    for (Gorix* dataset : datasets) delete dataset;
    datasetsByName.clear();
    datasets.clear();

    // The controls were created with the tab's ID as their parent, so they go before the tab.
    tabControls_.deleteAll();
    delete tab;
    workerPool = nullptr; // joins the worker threads

    velmora::sylk->getObjectsRoot()->removeChild(trajectoriesGroup.get());
    trajectoriesGroup = nullptr;
    // Cleared only if it still points here, so that destroying one instance does not unhook
    // another created after it. With null the static file callbacks return without touching a
    // plug-in.
    if (plugin == this) plugin = nullptr;
}

bool GorixPlugin::init()
{
    velmora::sylk->getObjectsRoot()->addChild(trajectoriesGroup.get());
    return true;
}

void GorixPlugin::preFrame() {}

void GorixPlugin::tabletValueEvent(velmora::mvTUIElement* element)
{
    const WorkerPool::EventScope event(*workerPool);
    if (element == originVelocityEdit) {
        for (auto& [name, dataset] : datasetsByName) dataset->setOriginVelocity(originVelocityEdit->getValue());
        return;
    }
    // The origin type toggle is not among these: changing it recomputes nothing here, and
    // recomputeAllDatasets reads its state on the next run.
    const bool reshapesTrajectories = element == airResistanceButton || element == ignoreUpwardButton ||
                                      element == allToAllButton || element == angleEdit;
    if (reshapesTrajectories) recomputeAllDatasets();
}

void GorixPlugin::recomputeAllDatasets()
{
    for (auto& [name, dataset] : datasetsByName) {
        dataset->updateAllTrajectories();
        // With the origin computation off, the trajectories are still updated but the last origin
        // and fit stay. Otherwise the order is trajectories, estimate, fit.
        if (!originTypeButton->getState()) continue;
        dataset->computeOrigin();
        dataset->fitOrigin();
    }
}

void GorixPlugin::tabletPushEvent(velmora::mvTUIElement* element)
{
    if (element == writeResultsButton) writeResults();
}
