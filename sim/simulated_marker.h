// The mark of the simulated reader: both stand-ins, sdtapi.dll and WltRS.dll, export the extra
// entry SDTSIM_SimulatedReader, which the vendor's libraries do not have. It returns the text
// "simulated reader", so that a host that finds the entry in a library it loaded can say that
// its reads are simulated, and a site that forgot to put the vendor's libraries in place is told.
#ifndef CARDLINK_SIM_SIMULATED_MARKER_H_
#define CARDLINK_SIM_SIMULATED_MARKER_H_

#define SDTSIM_MARKER_ENTRY "SDTSIM_SimulatedReader"
#define SDTSIM_MARKER_TEXT "simulated reader"

// The entry's type; plain C calling convention on every platform.
typedef const char* (*SdtsimSimulatedReader_t)();

#endif  // CARDLINK_SIM_SIMULATED_MARKER_H_
