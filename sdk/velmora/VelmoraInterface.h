// The Velmora host's plug-in interface, as this plug-in sees it.
//
// The host provides these classes in its own shared library (here: the stand-in
// host under host/, library "velmora"). The plug-in derives from mvVRPlugin and
// mvTUIListener, creates tablet controls, registers file handlers and hangs its
// scene nodes below the objects root. Everything runs on the host's single
// application thread.
//
// Members marked "host side" are what the host itself uses to lay out, list and
// drive the controls; the plug-in does not call them.
#pragma once

#include <osg/ClipNode>
#include <osg/Group>
#include <osg/ref_ptr>

#include <string>
#include <vector>

namespace velmora {

class mvTUIElement;

// Receiver of tablet events. The argument is the control itself, to be told
// apart by address. Every slot defaults to doing nothing.
class mvTUIListener {
public:
    mvTUIListener() = default;
    virtual ~mvTUIListener() = default;

    // The user changed the value or state of a control.
    virtual void tabletValueEvent(mvTUIElement* element);
    // The user pressed a push button.
    virtual void tabletPushEvent(mvTUIElement* element);

    virtual void tabletSelectEvent(mvTUIElement* element);
    virtual void tabletChangeModeEvent(mvTUIElement* element);
    virtual void tabletFindEvent(mvTUIElement* element);
    virtual void tabletLoadFilesEvent(const char* fileNames);
    virtual void tabletReleaseEvent(mvTUIElement* element);
    virtual void tabletCurrentEvent(mvTUIElement* element);
    virtual void tabletDataEvent(mvTUIElement* element, int kind, int size, const void* data);
};

// Base of every tablet control. Constructing a control registers it with the
// tablet interface under a fresh ID; deleting it removes it there.
class mvTUIElement {
public:
    mvTUIElement(const std::string& text, int parentID);
    virtual ~mvTUIElement();
    mvTUIElement(const mvTUIElement&) = delete;
    mvTUIElement& operator=(const mvTUIElement&) = delete;

    int getID() const { return id_; }
    // The text given at construction (not changed by setLabel).
    std::string getName() const { return name_; }

    virtual void setEventListener(mvTUIListener* listener);
    virtual void setPos(int column, int row);
    // Replaces the shown text.
    virtual void setLabel(const char* text);

    // Host side.
    int getParentID() const { return parentID_; }
    int getColumn() const { return column_; }
    int getRow() const { return row_; }
    const std::string& getLabel() const { return label_; }
    mvTUIListener* getEventListener() const { return listener_; }
    // Short kind name as the tablet lists it ("tab", "label", "toggle", ...).
    virtual const char* getKind() const = 0;
    // The current value as text ("" for controls without a value).
    virtual std::string valueText() const;
    // Sets the value from user input text; false when the text does not fit
    // the control (the value is then unchanged).
    virtual bool setValueFromText(const std::string& text);
    // Whether the control reports presses (tabletPushEvent) rather than values.
    virtual bool isPushButton() const { return false; }

private:
    std::string name_;
    std::string label_;
    int id_ = -1;
    int parentID_ = -1;
    int column_ = 0;
    int row_ = 0;
    mvTUIListener* listener_ = nullptr;
};

class mvTUITab : public mvTUIElement {
public:
    mvTUITab(const std::string& text, int parentID);
    const char* getKind() const override { return "tab"; }
};

class mvTUILabel : public mvTUIElement {
public:
    mvTUILabel(const std::string& text, int parentID);
    const char* getKind() const override { return "label"; }
};

// Push button: reports presses through tabletPushEvent.
class mvTUIButton : public mvTUIElement {
public:
    mvTUIButton(const std::string& text, int parentID);
    const char* getKind() const override { return "button"; }
    bool isPushButton() const override { return true; }
};

class mvTUIToggleButton : public mvTUIElement {
public:
    mvTUIToggleButton(const std::string& text, int parentID, bool state);
    void setState(bool state) { state_ = state; }
    bool getState() const { return state_; }
    const char* getKind() const override { return "toggle"; }
    std::string valueText() const override;
    // Takes "on" or "off".
    bool setValueFromText(const std::string& text) override;

private:
    bool state_;
};

class mvTUIEditFloatField : public mvTUIElement {
public:
    mvTUIEditFloatField(const std::string& text, int parentID, float defaultValue);
    void setValue(float value) { value_ = value; }
    float getValue() const { return value_; }
    const char* getKind() const override { return "floatEdit"; }
    std::string valueText() const override;
    bool setValueFromText(const std::string& text) override;

private:
    float value_;
};

class mvTUIFloatSlider : public mvTUIElement {
public:
    // `showValue` is the host's display flag; the plug-in always passes true.
    mvTUIFloatSlider(const std::string& text, int parentID, bool showValue);
    void setValue(float value) { value_ = value; }
    void setMin(float minimum) { min_ = minimum; }
    void setMax(float maximum) { max_ = maximum; }
    float getValue() const { return value_; }
    // Host side.
    float getMin() const { return min_; }
    float getMax() const { return max_; }
    const char* getKind() const override { return "floatSlider"; }
    std::string valueText() const override;
    // The host delivers the user's value as given; like the real tablet it
    // does not clamp it to the range.
    bool setValueFromText(const std::string& text) override;

private:
    float value_ = 0.0f;
    float min_ = 0.0f;
    float max_ = 1.0f;
    bool showValue_;
};

class mvTUIColorButton : public mvTUIElement {
public:
    mvTUIColorButton(const std::string& text, int parentID);
    void setColor(float red, float green, float blue, float alpha);
    float getRed() const { return red_; }
    float getGreen() const { return green_; }
    float getBlue() const { return blue_; }
    float getAlpha() const { return alpha_; }
    const char* getKind() const override { return "colorButton"; }
    std::string valueText() const override;
    // Takes "R,G,B,A".
    bool setValueFromText(const std::string& text) override;

private:
    float red_ = 1.0f;
    float green_ = 1.0f;
    float blue_ = 1.0f;
    float alpha_ = 1.0f;
};

// The tablet user interface: every live control by ID.
class mvVRTui {
public:
    static mvVRTui* instance();

    // The element whose ID is the parent of plug-in tabs.
    mvTUIElement* topFolder = nullptr;

    // Host side.
    int registerElement(mvTUIElement* element);
    void unregisterElement(int id);
    mvTUIElement* find(int id) const;
    // Every live control, in ID (creation) order, without the top folder.
    std::vector<mvTUIElement*> controls() const;
    // Every live control whose parent is `parentID`, by row, then column, then ID.
    std::vector<mvTUIElement*> childrenOf(int parentID) const;

    mvVRTui(const mvVRTui&) = delete;
    mvVRTui& operator=(const mvVRTui&) = delete;

private:
    mvVRTui();
    ~mvVRTui();

    std::vector<mvTUIElement*> elements_; // index = ID; null once deleted
};

// A file-type handler record of a plug-in. The record must stay valid while it
// is registered.
struct FileHandler {
    // Optional callback for URL-style loading; unused by file plug-ins (null).
    int (*openUrl)(const char* url, osg::Group* parent);
    // Called when a file of this extension is opened; `parent` may be null.
    int (*load)(const char* fileName, osg::Group* parent);
    // Called when that file is closed, with the same name.
    int (*unload)(const char* fileName);
    // The extension, without the dot.
    const char* extension;
};

class mvVRFileManager {
public:
    static mvVRFileManager* instance();

    int registerFileHandler(const FileHandler* handler);
    int unregisterFileHandler(const FileHandler* handler);

    // Host side.
    // The handler for the file's extension (the text after the last dot,
    // compared without regard to case), or null.
    const FileHandler* findHandler(const std::string& fileName) const;
    // Opens a file through its handler; -1 when no handler takes it.
    int loadFile(const char* fileName, osg::Group* parent);
    // Closes a file through its handler; -1 when no handler takes it.
    int unloadFile(const char* fileName);
    const std::vector<const FileHandler*>& handlers() const { return handlers_; }

private:
    std::vector<const FileHandler*> handlers_; // registration order
};

// Services the host offers to plug-ins.
class mvVRPluginSupport {
public:
    mvVRPluginSupport();
    ~mvVRPluginSupport();
    // The node below which plug-ins hang their scene nodes.
    osg::ClipNode* getObjectsRoot() const { return objectsRoot_.get(); }

private:
    osg::ref_ptr<osg::ClipNode> objectsRoot_;
};

extern mvVRPluginSupport* sylk;

// Base of every plug-in. The host calls the plug-in's factory once, then
// init() once, then preFrame() and postFrame() around every frame, and deletes
// the plug-in through this virtual destructor.
class mvVRPlugin {
public:
    explicit mvVRPlugin(const std::string& name);
    virtual ~mvVRPlugin();
    mvVRPlugin(const mvVRPlugin&) = delete;
    mvVRPlugin& operator=(const mvVRPlugin&) = delete;

    virtual bool init();
    virtual void preFrame();
    virtual void postFrame();

    // Host side.
    const std::string& getName() const { return name_; }

private:
    std::string name_;
};

} // namespace velmora

// The factory every plug-in module exports, unmangled.
extern "C" typedef velmora::mvVRPlugin* (*mvVRPluginInitFunction)();
