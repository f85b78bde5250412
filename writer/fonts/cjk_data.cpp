/*
 * Constant CJK data. Each template gives a font name, its PwCjkCollection, flags, bounding box and
 * metrics. Each CMap entry names a collection and a minimum compatibility number. The collection
 * table gives each collection's ordering and supplement.
 */
#include "writer/fonts/cjk_data.h"

// Builds one template with a shared set of metrics. All seven GB1 entries use it, so editing the
// macro changes them all.
#define GB1_SONG(name) \
    { name, PwGB1, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91 }

// Thirteen entries, matching kPwCjkTemplateCount. The collection field takes PwCjkCollection
// values.
const PwCjkTemplate kPwCjkTemplates[kPwCjkTemplateCount] = {
    {"HeiseiKakuGo-W5", PwJapan1, 4, {-92, -250, 1010, 922}, 737, 553, 752, -221, 114, 0},
    {"HeiseiMin-W3", PwJapan1, 6, {-123, -257, 1001, 910}, 709, 450, 723, -241, 69, 0},
    {"HYGoThic-Medium", PwKorea1, 6, {-6, -145, 1003, 880}, 737, 553, 752, -271, 58, 0},
    {"HYSMyeongJo-Medium", PwKorea1, 6, {0, -148, 1001, 880}, 737, 553, 752, -271, 58, 0},
    {"MHei-Medium", PwCNS1, 6, {-45, -250, 1015, 887}, 737, 553, 752, -271, 58, 0},
    {"MSung-Light", PwCNS1, 6, {-160, -259, 1015, 888}, 737, 553, 752, -271, 58, 0},
    GB1_SONG("STSong-Light"),
    // Six common Chinese typefaces by their GB2312 names (kept decoded; escaped on output).
    GB1_SONG("\xB7\xC2\xCB\xCE_GB2312"),
    GB1_SONG("\xCB\xCE\xCC\xE5"),
    GB1_SONG("\xC1\xA5\xCA\xE9"),
    GB1_SONG("\xBF\xAC\xCC\xE5_GB2312"),
    GB1_SONG("\xBA\xDA\xCC\xE5"),
    GB1_SONG("\xD3\xD7\xD4\xB2"),
};

#undef GB1_SONG

// Fifty-three entries, matching kPwCMapCount, grouped by collection. Each minCompatibility here is
// 12, 13 or 14.
const PwCMapEntry kPwCMaps[kPwCMapCount] = {
    {"GB-EUC-H", PwGB1, 12},
    {"GB-EUC-V", PwGB1, 12},
    {"GBpc-EUC-H", PwGB1, 12},
    {"GBpc-EUC-V", PwGB1, 13},
    {"GBK-EUC-H", PwGB1, 13},
    {"GBK-EUC-V", PwGB1, 13},
    {"GBKp-EUC-H", PwGB1, 14},
    {"GBKp-EUC-V", PwGB1, 14},
    {"GBK2K-H", PwGB1, 14},
    {"GBK2K-V", PwGB1, 14},
    {"UniGB-UCS2-H", PwGB1, 13},
    {"UniGB-UCS2-V", PwGB1, 13},
    {"B5pc-H", PwCNS1, 12},
    {"B5pc-V", PwCNS1, 12},
    {"HKscs-B5-H", PwCNS1, 14},
    {"HKscs-B5-V", PwCNS1, 14},
    {"ETen-B5-H", PwCNS1, 12},
    {"ETen-B5-V", PwCNS1, 12},
    {"ETenms-B5-H", PwCNS1, 13},
    {"ETenms-B5-V", PwCNS1, 13},
    {"CNS-EUC-H", PwCNS1, 12},
    {"CNS-EUC-V", PwCNS1, 12},
    {"UniCNS-UCS2-H", PwCNS1, 13},
    {"UniCNS-UCS2-V", PwCNS1, 13},
    {"83pv-RKSJ-H", PwJapan1, 12},
    {"90ms-RKSJ-H", PwJapan1, 12},
    {"90ms-RKSJ-V", PwJapan1, 12},
    {"90msp-RKSJ-H", PwJapan1, 13},
    {"90msp-RKSJ-V", PwJapan1, 13},
    {"90pv-RKSJ-H", PwJapan1, 12},
    {"Add-RKSJ-H", PwJapan1, 12},
    {"Add-RKSJ-V", PwJapan1, 12},
    {"EUC-H", PwJapan1, 13},
    {"EUC-V", PwJapan1, 13},
    {"Ext-RKSJ-H", PwJapan1, 12},
    {"Ext-RKSJ-V", PwJapan1, 12},
    {"H", PwJapan1, 12},
    {"V", PwJapan1, 12},
    {"UniJIS-UCS2-H", PwJapan1, 13},
    {"UniJIS-UCS2-V", PwJapan1, 13},
    {"UniJIS-UCS2-HW-H", PwJapan1, 13},
    {"UniJIS-UCS2-HW-V", PwJapan1, 13},
    {"KSC-EUC-H", PwKorea1, 12},
    {"KSC-EUC-V", PwKorea1, 12},
    {"KSCms-UHC-H", PwKorea1, 12},
    {"KSCms-UHC-V", PwKorea1, 12},
    {"KSCms-UHC-HW-H", PwKorea1, 13},
    {"KSCms-UHC-HW-V", PwKorea1, 13},
    {"KSCpc-EUC-H", PwKorea1, 12},
    {"UniKS-UCS2-H", PwKorea1, 13},
    {"UniKS-UCS2-V", PwKorea1, 13},
    {"Identity-H", PwIdentity, 12},
    {"Identity-V", PwIdentity, 12},
};

// Indexed by PwCjkCollection value (GB1 at 0 through Identity at 4), so the order must follow the
// enum.
const PwCollectionInfo kPwCollections[5] = {
    {"GB1", 0}, {"CNS1", 1}, {"Japan1", 2}, {"Korea1", 1}, {"Identity", 0},
};
