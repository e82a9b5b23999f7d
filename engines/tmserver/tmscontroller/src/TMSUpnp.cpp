#include "TMSUpnp.h"

#include "TMSController.h"

void TMSUpnp::init() { TMSController::postMsg(TMSC_EVT_SELF_UPNP_INIT_DONE); }

void TMSUpnp::start() { TMSController::postMsg(TMSC_EVT_SELF_UPNP_START_DONE); }

void TMSUpnp::stop() { TMSController::postMsg(TMSC_EVT_SELF_UPNP_STOP_DONE); }

void TMSUpnp::deinit() { TMSController::postMsg(TMSC_EVT_SELF_UPNP_DEINIT_DONE); }

int TMSUpnp::cb(int /*evt*/, void* /*data*/) { return QEL_SUCCESS; }
