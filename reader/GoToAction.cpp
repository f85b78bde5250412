/*
 * Fills the action's explicit or named destination from a single destination object.
 */
#include "reader/GoToAction.h"

GoToAction::GoToAction(const PdfObject& dest) { PdfDestination::readValue(dest, &dest_, &namedDest_); }
