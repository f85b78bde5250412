// The interpreter's stacks: graphics states (q/Q and the whole-chain saves of nested
// content), resource levels, and the forms being played.
#include <algorithm>

#include "reader/graphics/ContentInterpreter.h"
#include "reader/graphics/GraphicsDevice.h"
#include "reader/graphics/ResourceSet.h"

// madeByQ marks levels opened by q, and qDepth counts only those levels, so saves made for other
// reasons leave it alone.
void ContentInterpreter::pushGraphicsState(bool byQ) {
    device->stateSaved(state.get());
    state = GraphicsState::save(std::move(state));
    state->madeByQ = byQ;
    if (byQ) ++qDepth;
}

// qDepth drops only when a lower level exists and this one came from q, which keeps it matched to
// the count made on push.
void ContentInterpreter::popGraphicsState() {
    if (state->hasSaved() && state->madeByQ) --qDepth;
    state = GraphicsState::restore(std::move(state));
    device->stateRestored(state.get());
}

// The caller gets the whole chain, and nested content works on a copy, so its Q cannot reach outer
// levels; the outer refusedQ is stacked and the nested run restarts it at zero.
std::unique_ptr<GraphicsState> ContentInterpreter::saveStateStack() {
    device->stateSaved(state.get());
    std::unique_ptr<GraphicsState> saved = std::move(state);
    state = saved->copy(true);
    refusedQStack.push_back(refusedQ);
    refusedQ = 0;
    return saved;
}

void ContentInterpreter::restoreStateStack(std::unique_ptr<GraphicsState> saved) {
    while (state->hasSaved()) popGraphicsState();
    if (saved) state = std::move(saved);
    device->stateRestored(state.get());
    if (!refusedQStack.empty()) {
        refusedQ = refusedQStack.back();
        refusedQStack.pop_back();
    }
}

void ContentInterpreter::enterResources(const PdfObject* dict) {
    // Each new level links to the current one as its enclosing set; leaveResources deletes it and
    // returns to that set.
    resources = new ResourceSet(xref, dict, resources, cache, &opCounter);
}

void ContentInterpreter::leaveResources() {
    ResourceSet* level = resources;
    if (!level) return;
    resources = level->enclosingSet();
    delete level;
}

bool ContentInterpreter::beginPlaying(ObjectRef key) {
    // Keys numbered below 1 always pass and are not tracked; a key already in the list would play
    // a form inside itself, so the call returns false.
    if (key.num < 1) return true;
    if (std::find(playing.begin(), playing.end(), key) != playing.end()) return false;
    playing.push_back(key);
    return true;
}

void ContentInterpreter::endPlaying(ObjectRef key) {
    if (key.num < 1) return;
    // std::next(it).base() turns the reverse iterator into a forward one at the last matching
    // entry.
    auto it = std::find(playing.rbegin(), playing.rend(), key);
    if (it != playing.rend()) playing.erase(std::next(it).base());
}
