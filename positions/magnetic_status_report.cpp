// Status report texts of the magnetic trackers: the Fastrak's status record, the Bird
// family's status word, group mode, error queue and sensor list, and the Liberty/Patriot's
// status record.
#include "positions/sensor_report.h"

#include <map>

namespace {

// Gives null for a code outside the table (0, 77 to 83, 91 to 96, above 122), so a caller must
// test the result before appending it. The texts are string literals, so the pointer stays valid
// after the return.
const char* fastrak_error_text(int code)
{
    static const std::map<int, const char*> texts = {
        {65, "X Driver Linearity"}, {66, "Y Driver Linearity"}, {67, "Z Driver Linearity"}, {68, "x Gain Linearity"},
        {69, "y Gain Linearity"}, {70, "z Gain Linearity"}, {71, "X Slope of Driver X Linearity Line"},
        {72, "Y Slope of Driver Y Linearity Line"}, {73, "Z Slope of Driver Z Linearity Line"},
        {74, "X Slope of Coil / Receiver X Linearity"}, {75, "Y Slope of Coil / Receiver Y Linearity"},
        {76, "Z Slope of Coil / Receiver Z Linearity"}, {84, "Receiver PROM Error"}, {85, "Transmitter PROM Error"},
        {86, "Receiver PROM Circuit Error"}, {87, "Transmitter PROM Circuit Error"},
        {88, "Driver Characterization Validity"}, {89, "Receiver Characterization Validity"},
        {90, "Receiver Coil Validity"}, {97, "X Driver Limits Self-Calibration"},
        {98, "Y Driver Limits Self-Calibration"}, {99, "Z Driver Limits Self-Calibration"},
        {100, "x Gain Limits Self-Calibration"}, {101, "y gain Limits Self-Calibration"},
        {102, "z gain Limits Self-Calibration"}, {103, "Coil Limits Self-Calibration"}, {104, "Not used in FASTRAK"},
        {105, "Not used in FASTRAK"}, {106, "A Signal Saturation"}, {107, "A Low Signal"},
        {108, "A Maximum Signal Element Zero"}, {109, "EEPROM Validity Checksum Error / Data Validity Discrepancy"},
        {110, "TNSMIT_STATUS"}, {111, "TIMER_ALARM"}, {112, "MODEM_ALARM"}, {113, "INQUEUE_FULL"},
        {114, "RECEIVE_STATUS"}, {115, "Unit Normal Position Vector Reset (P/R-Norm)"},
        {116, "Compensation Structure Errors. Array Size Outside Its Allowed Limits"},
        {117, "Compensation Point Not Within Mapped Bounds."}, {118, "No CRT Sync Signal Available"},
        {119, "Write error on configuration EPROM"}, {120, "Receiver out of motion box"},
        {121, "Euler angles outside allowed"}, {122, "Unused, reserved"},
    };
    const auto found = texts.find(code);
    return found == texts.end() ? nullptr : found->second;
}

// Gives an empty string for a code it does not know, 0 included; bird_error_queue tells known from
// unknown by that. It returns a wxString, not a pointer as fastrak_error_text does, because the
// CPU errors are formatted on the spot.
wxString bird_error_text(int code)
{
    static const std::map<int, const char*> texts = {
        {1, "System RAM failure"}, {2, "Non-volatile storage write failure"}, {3, "PCB configuration data corrupt"},
        {4, "Bird transmitter calibration data corrupt, or not connected"},
        {5, "Bird receiver calibration data corrupt, or not connected"}, {6, "Invalid RS232 command"},
        {7, "Not an FBB master"}, {8, "No birds accessible in the device list"}, {9, "Bird is not initialised"},
        {10, "FBB serial port receive error - intra bird bus"}, {11, "RS232 serial port receive error"},
        {12, "FBB serial port receive error - FBB host bus"}, {13, "No FBB command response"},
        {14, "Invalid FBB host command"}, {15, "FBB run time error"}, {16, "Invalid CPU speed"}, {17, "No FBB data"},
        {18, "Illegal baud rate"}, {19, "Slave acknowlege error"}, {28, "CRT synchronization"},
        {29, "Transmitter not accessible"}, {30, "Extended range transmitter not attached"}, {31, "CPU time overflow"},
        {32, "Receiver saturated"}, {33, "Slave configuration"}, {34, "Watch-dog timer"}, {35, "Over temperature"},
        {37, "DSP POST error"}, {44, "Algorithm overflow, possibly due to noise"}, {45, "Error buffer overflow"},
        {46, "Flash checksum error"},
    };
    // These codes share one text that carries the number, so they are answered ahead of the table,
    // which has no entries for them: 23 gives "Intel 80186 CPU error number 23".
    if (code >= 20 && code <= 27)
        return wxString::Format("Intel 80186 CPU error number %i", code);
    const auto found = texts.find(code);
    return found == texts.end() ? wxString() : wxString(found->second);
}

// Bits count from 0 at the least significant end: bit(0x12, 4) is true, bit(0x12, 0) is false. `n`
// must stay below the width of unsigned, since a wider shift is undefined.
bool bit(unsigned value, int n)
{
    return (value >> n) & 1u;
}

// Builds the two-byte request that reads one parameter of the Bird. The braces pick the
// character-list constructor, so examine(0) keeps its zero byte and is still two long; a C string
// would end there. The cast is required, as braces refuse to narrow an int.
std::string examine(int parameter)
{
    return {'O', static_cast<char>(parameter)};
}

// The mode is the index into the table. Slot 0 is null and the table ends at 8, so modes 0 and 9
// to 15 add no line to the report.
wxString bird_output_mode(unsigned mode)
{
    static const char* const lines[] = {nullptr,
                                        " Position outputs selected.\n",
                                        " Angle outputs selected.\n",
                                        " Matrix outputs selected.\n",
                                        " Position/angle outputs selected.\n",
                                        " Position/matrix outputs selected.\n",
                                        " Special Factory outputs selected.\n",
                                        " Quaternion outputs selected.\n",
                                        " Position/quaternion outputs selected.\n"};
    // The size test has to come first: the caller passes four bits, up to 15, and the table has
    // nine slots.
    return mode < std::size(lines) && lines[mode] ? wxString(lines[mode]) : wxString();
}

// Sends the same request again and again, taking one error code from each reply, until a zero code
// or a reply of the wrong length. The limit of 16 requests ends the loop even when the tracker
// never answers zero.
wxString bird_error_queue(const magnetic_exchange& exchange)
{
    wxString text;
    for (int request = 0; request < 16; ++request) {
        const std::string reply = exchange(examine(10), 2);
        // A reply that is not exactly one byte ends the reading, but the errors gathered so far
        // are still returned.
        if (reply.size() != 1)
            break;
        // Through unsigned char the code stays within 0 to 255. Where char is signed, a reply of
        // 0xC8 would otherwise become -56 instead of 200.
        const int code = static_cast<unsigned char>(reply[0]);
        const char* lead = request == 0 ? " Latest error: " : " Previous error: ";
        // Codes from 47 up skip the lookup and are listed by number, as are gaps in the table such
        // as 36. Zero has no text and fails the second test too, so it adds nothing. Replies 13,
        // 200, 0 give a latest error with its text, a previous error shown as 200, and then the
        // end.
        if (const wxString known = code < 47 ? bird_error_text(code) : wxString(); !known.empty())
            text += lead + known + "\n";
        else if (code != 0)
            text += wxString::Format("%sunkown (error code is %i)\n", lead, code);
        if (code == 0)
            break;
    }
    return text;
}

}  // namespace

// Reads the flags digit and the three-digit error code out of one fixed-length record. A record
// that fails the checks still yields a report: the heading followed by a note.
wxString fastrak_status_report(const magnetic_exchange& exchange)
{
    wxString text = "Polhemus Fastrak detected.\n\n";
    const std::string record = exchange("S", 55);
    // The length is tested first because the other tests index into the record. The test of
    // character 5 guarantees that the subtraction below gives 0 to 9.
    if (record.size() != 55 || record[0] != '2' || record[2] != 'S' || record[5] < '0' || record[5] > '9')
        return text + "Unexpected Fastrak status record.\n";
    // The flags come as a decimal digit whose bits are the settings. '5' is binary 0101: binary
    // format, inches, compensation on, non-continuous.
    const unsigned flags = static_cast<unsigned>(record[5] - '0');
    text += "Fastrak status:\n";
    text += wxString::Format(" Station number %d\n", record[1] - '0');
    text += wxString::Format(" %s format.\n", bit(flags, 0) ? "Binary" : "Ascii");
    text += wxString::Format(" Units in %s\n", bit(flags, 1) ? "cm" : "inches");
    text += wxString::Format(" Compensation %s\n", bit(flags, 2) ? "on" : "off");
    text += wxString::Format(" %s transmit mode.\n", bit(flags, 3) ? "Continuous" : "Non-continuous");
    int code = 0;
    // Joins three digits into the error code: '1', '0', '6' build 1, 10, 106, which is "A Signal
    // Saturation". A character that is not a digit, such as a blank, ends the report here without
    // an error line.
    for (int i = 6; i <= 8; ++i) {
        if (record[i] < '0' || record[i] > '9')
            return text;
        code = code * 10 + (record[i] - '0');
    }
    // A code without a text, 0 among them, gives null and so leaves the line out.
    if (const char* error = fastrak_error_text(code))
        text += wxString(" Latest error: ") + error + "\n";
    return text;
}

// The status word is the one reply this report cannot do without; the group mode, error queue and
// sensor list merely shorten it when their replies fail. `range_inches` is the caller's figure and
// is printed as given, not read from the tracker.
wxString bird_status_report(const magnetic_exchange& exchange, float range_inches)
{
    wxString text = "Bird or Star detected.\n\n";
    const std::string word = exchange(examine(0), 2);
    if (word.size() != 2)
        return text + "Unexpected Flock status record.\n";
    const unsigned s0 = static_cast<unsigned char>(word[0]), s1 = static_cast<unsigned char>(word[1]);
    text += "Tracker status:\n";
    text += wxString::Format(" %s mode selected.\n", bit(s0, 0) ? "Stream" : "Point");
    // Bits 1 to 4 hold the output mode: 0x08 shifted right by one is 4, position/angle.
    text += bird_output_mode((s0 >> 1) & 15);
    text += wxString::Format(" The tracker is in %s mode.\n", bit(s0, 5) ? "sleep" : "run");
    text += wxString::Format(" Flow is %s.\n", bit(s0, 6) ? "XOFF" : "XON");
    text += wxString::Format(" Factory test is %s.\n", bit(s0, 7) ? "enabled" : "not enabled");
    text += wxString::Format(" Sync mode is%s.\n", bit(s1, 0) ? "not enabled" : "enabled");
    text += wxString::Format(" %s mode.\n", bit(s1, 1) ? "In CRT sync" : "Not in CRT sync");
    text += wxString::Format(" %s address mode.\n", bit(s1, 2) ? "Expanded" : "Normal");
    text += wxString::Format(" %s mode.\n", bit(s1, 3) ? "In host sync" : "Not in host sync");
    text += wxString::Format(" The tracker is %s.\n", bit(s1, 4) ? "running" : "not running");
    text += wxString::Format(" Tracker has %s.\n", bit(s1, 6) ? "been initialised" : "not been initialised");
    text += wxString::Format(" This is a %s tracker.\n", bit(s1, 7) ? "master" : "slave");
    text += wxString::Format(" Maximum position is %.0f inches.\n", range_inches);
    if (const std::string group = exchange(examine('#'), 2); group.size() == 1)
        text += wxString::Format(" The tracker is %s mode.\n", bit(static_cast<unsigned char>(group[0]), 0) ? "in group"
                                                                                                         : "not in group");
    // Bit 5 of the second byte chooses the heading alone. The queue is read in either case.
    text += wxString::Format("\n%s\n", bit(s1, 5) ? "Errors detected:" : "No errors have been detected.");
    text += bird_error_queue(exchange);
    text += "\nSensor status:\n";
    const std::string sensors = exchange(examine('$'), 512);
    // Byte a - 1 of the reply describes the sensor at address a. A short reply lists fewer
    // sensors, an empty one leaves just the heading, and bytes past the fourteenth are ignored.
    for (std::size_t a = 1; a <= 14 && a <= sensors.size(); ++a) {
        const unsigned state = static_cast<unsigned char>(sensors[a - 1]);
        // The order of the tests decides which state is shown, because a sensor gets one line at
        // most: 0xE0 has all three bits set and reads as running. With none of them set the sensor
        // is left out.
        if (bit(state, 6))
            text += wxString::Format(" Sensor %i is running.\n", static_cast<int>(a));
        else if (bit(state, 7))
            text += wxString::Format(" Sensor %i is powered on.\n", static_cast<int>(a));
        else if (bit(state, 5))
            text += wxString::Format(" Sensor %i found.\n", static_cast<int>(a));
    }
    return text;
}

// Asks for the long status record but takes a single byte from it, the flags at offset 28.
wxString liberty_status_report(const magnetic_exchange& exchange)
{
    wxString text = "Polhemus Liberty/Patriot detected.\n\n";
    const std::string record = exchange(std::string{'\x1A', '\x0D'}, 2384);
    // At least 224 characters are needed, fewer than the 2384 asked for, so a shortened record
    // still passes. The length test also protects the indexing after it.
    if (record.size() < 224 || (record[0] != 'L' && record[0] != 'P') || (record[1] != 'A' && record[1] != 'Y'))
        return text + "Unexpected Liberty/Patriot status record.\n";
    // Unlike the Fastrak's digit, this is a raw byte with its bits in another order: 0x05 sets
    // bits 0 and 2, giving continuous, Ascii and cm.
    const unsigned flags = static_cast<unsigned char>(record[28]);
    text += "Liberty/Patriot status:\n";
    text += wxString::Format(" %s format\n", bit(flags, 1) ? "Binary" : "Ascii");
    text += wxString::Format(" Units in %s\n", bit(flags, 2) ? "cm" : "inches");
    text += wxString::Format(" %s transmit mode\n", bit(flags, 0) ? "Continuous" : "Non-continuous");
    return text;
}
