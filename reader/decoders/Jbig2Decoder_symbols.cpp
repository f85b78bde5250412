// Symbol dictionaries and text regions.
#include <vector>

#include "reader/decoders/Jbig2Decoder.h"
#include "reader/decoders/Jbig2SymbolSet.h"
#include "reader/decoders/Jbig2UserTable.h"

namespace {

// Bits needed for symbol numbers 0..count-1; a count of 0 or 1 gives oneValue.
int symbolCodeLength(uint64_t count, int oneValue) {
    if (count <= 1) return oneValue;
    // n is the smallest bit count with 2^n >= count, so 5 symbols need 3 bits and 4 need 2.
    int n = 0;
    while ((uint64_t{1} << n) < count) ++n;
    return n;
}

// The next user table, or null when they have run out.
const HuffmanTableRow* nextUserTable(const std::vector<const HuffmanTableRow*>& tables,
                                     size_t* index) {
    // Each call takes the next table in reference order, so callers must ask for tables in the
    // order their flags list them.
    return *index < tables.size() ? tables[(*index)++] : nullptr;
}

const HuffmanTableRow* std_(int n) { return jbig2StandardTable(n); }

}  // namespace

bool Jbig2Decoder::decodeInt(const HuffmanTableRow* table, ArithContextTable* contexts,
                             bool huffmanMode, int32_t* value) {
    // Huffman mode decodes with table and arithmetic mode with contexts; the loops below treat
    // false as the end of a width sequence or a strip.
    return huffmanMode ? huffman.decode(table, value) : arith.decodeInteger(contexts, value);
}

bool Jbig2Decoder::readSymbolDictionary(uint32_t number, const RefList& refs) {
    uint32_t flags, numExported, numNew;
    int32_t atx[4] = {0, 0, 0, 0}, aty[4] = {0, 0, 0, 0}, ratx[2] = {0, 0}, raty[2] = {0, 0};
    bool ok = readU16(&flags);
    // Bit 0 selects Huffman and bit 1 refAgg; bits 8 and 9 reuse and retain contexts, bits 10-11
    // are the generic template and bit 12 the refinement template.
    const bool huff = flags & 1, refAgg = (flags >> 1) & 1;
    const int templ = static_cast<int>((flags >> 10) & 3), refTempl = (flags >> 12) & 1;
    const bool ctxUsed = (flags >> 8) & 1, ctxRetained = (flags >> 9) & 1;
    // Adaptive pixels are read only for arithmetic coding, four for template 0, plus two more for
    // refinement template 0.
    if (ok && !huff) ok = readAtPixels(templ == 0 ? 4 : 1, atx, aty);
    if (ok && refAgg && refTempl == 0) ok = readAtPixels(2, ratx, raty);
    if (!ok || !readU32(&numExported) || !readU32(&numNew)) {
        reportEof();
        return false;
    }

    // Input symbols and user tables from the referred-to segments.
    std::vector<BilevelBitmap*> symbols;
    std::vector<const HuffmanTableRow*> userTables;
    const Jbig2SymbolSet* lastInput = nullptr;
    // Symbol sets (type 1) append their symbols in reference order, and tables (type 3) queue as
    // user tables; missing segments are skipped.
    for (uint32_t ref : refs) {
        Jbig2StoredSegment* seg = storedSegment(ref);
        if (!seg) continue;
        if (seg->segmentType() == 1) {
            auto* set = static_cast<Jbig2SymbolSet*>(seg);
            if (symbols.size() + set->size() > UINT32_MAX) {
                reportSyntax("Too many input symbols in JBIG2 symbol dictionary");
                return false;
            }
            // Gathering input symbols costs one work unit per symbol.
            if (!spend(set->size())) return false;
            for (uint32_t i = 0; i < set->size(); ++i) symbols.push_back(set->symbol(i));
            // The contexts retained by the last input set may seed this dictionary's contexts.
            lastInput = set;
        } else if (seg->segmentType() == 3) {
            userTables.push_back(static_cast<Jbig2UserTable*>(seg)->rows());
        }
    }
    const uint64_t numInput = symbols.size();
    // Input and new symbols together must fit a 32-bit symbol number.
    if (numInput + numNew > UINT32_MAX) {
        reportSyntax("Too many input symbols in JBIG2 symbol dictionary");
        return false;
    }
    if (!spend(static_cast<int64_t>(numNew) * 256)) return false;

    const HuffmanTableRow *dhTable = nullptr, *dwTable = nullptr, *bmSizeTable = nullptr,
                          *aggTable = nullptr;
    if (huff) {
        size_t u = 0;
        // Selectors 0 and 1 choose standard tables; any other value takes the next user table,
        // used in the order height, width, bitmap size, aggregate count.
        uint32_t dhSel = (flags >> 2) & 3, dwSel = (flags >> 4) & 3;
        dhTable = dhSel == 0 ? std_(4) : dhSel == 1 ? std_(5) : nextUserTable(userTables, &u);
        dwTable = dwSel == 0 ? std_(2) : dwSel == 1 ? std_(3) : nextUserTable(userTables, &u);
        bmSizeTable = (flags >> 6) & 1 ? nextUserTable(userTables, &u) : std_(1);
        aggTable = (flags >> 7) & 1 ? nextUserTable(userTables, &u) : std_(1);
        if (!dhTable || !dwTable || !bmSizeTable || !aggTable) {
            reportSyntax("Missing code table in JBIG2 symbol dictionary");
            return false;
        }
    }
    // Symbol numbers span input and new symbols, and Huffman coding uses at least one bit: 5 input
    // and 3 new symbols need 3 bits.
    const int codeLen = symbolCodeLength(numInput + numNew, huff ? 1 : 0);
    if (huff) {
        huffman.reset();
    } else {
        // Generic contexts start fresh or, when bit 8 is set, from the last input set's retained
        // ones.
        resetGenericContexts(templ, ctxUsed && lastInput ? lastInput->genericContexts : nullptr);
        resetIntegerContexts(codeLen);
        startArith();
    }
    if (refAgg)
        resetRefinementContexts(refTempl,
                                ctxUsed && lastInput ? lastInput->refinementContexts : nullptr);

    // New symbols, owned here until exported.
    std::vector<std::unique_ptr<BilevelBitmap>> created(numNew);
    // New symbols fill the slots after the input ones as they are decoded; a symbol may only refer
    // to slots before its own.
    symbols.resize(numInput + numNew, nullptr);
    auto fail = [](const char* message, Jbig2Decoder* d) {
        if (message) d->reportSyntax(message);
        return false;
    };
    uint32_t i = 0;
    int64_t height = 0;
    std::vector<int64_t> widths;
    while (i < numNew) {
        if (!spend(64)) return false;
        int32_t dh = 0;
        // Each height class starts with a height delta that must leave the height positive: height
        // 5 with dh = -5 is rejected.
        decodeInt(dhTable, iadh.get(), huff, &dh);
        if (dh < 0 && -static_cast<int64_t>(dh) >= height)
            return fail("Bad delta-height value in JBIG2 symbol dictionary", this);
        height += dh;
        int64_t width = 0, totalWidth = 0;
        const uint32_t classStart = i;
        widths.clear();
        while (true) {
            if (!spend(64)) return false;
            int32_t dw;
            // A failed width decode ends the class.
            if (!decodeInt(dwTable, iadw.get(), huff, &dw)) break;
            if (dw < 0 && -static_cast<int64_t>(dw) >= width)
                return fail("Bad delta-width value in JBIG2 symbol dictionary", this);
            // A width past the declared numNew new symbols is rejected.
            if (i >= numNew) return fail("Too many symbols in JBIG2 symbol dictionary", this);
            width += dw;
            // Huffman coding without refAgg records widths only; the class's bitmaps come
            // afterwards as one collective bitmap.
            if (huff && !refAgg) {
                widths.push_back(width);
                totalWidth += width;
                ++i;
                continue;
            }
            BilevelBitmap* sym = nullptr;
            if (refAgg) {
                int32_t count = 0;
                decodeInt(aggTable, iaai.get(), huff, &count);
                // A count of 1 refines one earlier symbol by offsets; any other count builds the
                // symbol as a text region of that many instances.
                if (count == 1) {
                    uint32_t id;
                    int32_t rdx = 0, rdy = 0;
                    if (huff) {
                        // The symbol number is codeLen raw bits and the offsets use standard table
                        // 15; after one more value, Huffman is reset and the arithmetic decoder
                        // started for the refinement bitmap.
                        id = huffman.readBits(codeLen);
                        huffman.decode(std_(15), &rdx);
                        huffman.decode(std_(15), &rdy);
                        int32_t unused;
                        huffman.decode(std_(1), &unused);
                        huffman.reset();
                        startArith();
                    } else {
                        id = arith.decodeSymbolId(codeLen, iaid.get());
                        arith.decodeInteger(iardx.get(), &rdx);
                        arith.decodeInteger(iardy.get(), &rdy);
                    }
                    // The id must name an input symbol or a new symbol already decoded.
                    if (id >= numInput + i || !symbols[id])
                        return fail("Invalid symbol ID in JBIG2 symbol dictionary", this);
                    sym = decodeRefinementBitmap(width, height, refTempl, false, *symbols[id],
                                                 rdx, rdy, ratx, raty);
                } else {
                    TextRegionParams p;
                    p.huffman = huff;
                    p.refine = true;
                    p.width = static_cast<uint32_t>(width);
                    p.height = static_cast<uint32_t>(height);
                    p.instances = static_cast<uint32_t>(count);
                    p.symbolCodeLength = codeLen;
                    p.symbols = &symbols;
                    p.symbolCount = static_cast<uint32_t>(numInput + i);
                    // The text region draws on every symbol decoded so far, using corner 1 and
                    // fixed standard tables.
                    p.corner = 1;
                    p.fs = std_(6);
                    p.ds = std_(8);
                    p.dt = std_(11);
                    p.rdw = p.rdh = p.rdx = p.rdy = std_(15);
                    p.rsize = std_(1);
                    p.refTemplate = refTempl;
                    p.refAtx[0] = ratx[0], p.refAtx[1] = ratx[1];
                    p.refAty[0] = raty[0], p.refAty[1] = raty[1];
                    // Only positive sizes that fit 32 bits are decoded; otherwise sym stays null
                    // and the dictionary fails.
                    if (width > 0 && height > 0 && width <= UINT32_MAX && height <= UINT32_MAX)
                        sym = decodeTextRegion(p);
                }
            } else {
                // Plain symbols are arithmetic-coded generic bitmaps without typical prediction.
                sym = decodeGenericBitmap(false, width, height, templ, false, false, nullptr, atx,
                                          aty, 0);
            }
            if (!sym) return false;
            // created owns the bitmap, and symbols only points at it.
            created[i].reset(sym);
            symbols[numInput + i] = sym;
            ++i;
        }
        if (huff && !refAgg) {
            int32_t bmSize = 0;
            // The class's collective bitmap follows: bmSize 0 means raw bytes, and any other value
            // means MMR data of bmSize bytes.
            decodeInt(bmSizeTable, nullptr, true, &bmSize);
            huffman.reset();
            // A class with no symbols has no bitmap to cut.
            if (i == classStart) continue;
            std::unique_ptr<BilevelBitmap> collective;
            if (bmSize == 0) {
                collective.reset(newBitmap(totalWidth, height));
                if (!collective) return false;
                uint8_t* data = collective->data();
                for (int64_t k = 0; k < collective->dataSize(); ++k) {
                    uint32_t v;
                    // Raw bytes stop at the end of the data, and the rest stays as allocated.
                    if (!readU8(&v)) break;
                    data[k] = static_cast<uint8_t>(v);
                }
            } else {
                collective.reset(decodeGenericBitmap(true, totalWidth, height, 0, false, false,
                                                     nullptr, atx, aty,
                                                     static_cast<uint32_t>(bmSize)));
                if (!collective) return false;
            }
            int64_t x = 0;
            // Symbols are sliced left to right at a running x: widths 3 and 5 give slices at 0 and
            // 3.
            for (uint32_t k = classStart; k < i; ++k) {
                int64_t sw = widths[k - classStart];
                BilevelBitmap* sym = sliceOf(*collective, x, 0, sw, height);
                if (!sym) return false;
                created[k].reset(sym);
                symbols[numInput + k] = sym;
                x += sw;
            }
        }
    }

    // Export flags: alternating runs, starting with symbols that are not exported.
    std::vector<uint32_t> exported;
    // Export runs alternate, starting with non-exported symbols: runs 2 then 3 over 5 symbols
    // export symbols 2, 3 and 4.
    const uint64_t total = numInput + numNew;
    uint64_t pos = 0;
    bool exporting = false;
    while (pos < total) {
        if (!spend(16)) return false;
        int32_t run = 0;
        if (huff)
            huffman.decode(std_(1), &run);
        else
            arith.decodeInteger(iaex.get(), &run);
        uint64_t r = static_cast<uint32_t>(run);
        // A run past the last symbol, or exporting more than numExported, fails.
        if (pos + r > total || (exporting && exported.size() + r > numExported))
            return fail("Too many exported symbols in JBIG2 symbol dictionary", this);
        if (exporting)
            for (uint64_t k = pos; k < pos + r; ++k) exported.push_back(static_cast<uint32_t>(k));
        pos += r;
        exporting = !exporting;
    }
    // Exporting fewer than numExported symbols also fails.
    if (exported.size() < numExported)
        return fail("Too few symbols in JBIG2 symbol dictionary", this);

    auto set = std::make_unique<Jbig2SymbolSet>(number, numExported);
    // Exported new symbols move out of created; exported input symbols are copied, each copy
    // charged its data size plus 64.
    for (uint32_t k = 0; k < numExported; ++k) {
        uint32_t s = exported[k];
        if (s >= numInput) {
            set->setSymbol(k, created[s - numInput].release());
        } else if (symbols[s]) {
            if (!spend(symbols[s]->dataSize() + 64)) return false;
            set->setSymbol(k, BilevelBitmap::copy(0, *symbols[s]));
        }
    }
    // With bit 9 set, the arithmetic contexts are cloned into the set so later dictionaries can
    // reuse them.
    if (!huff && ctxRetained) {
        set->genericContexts = genericContexts->clone();
        if (refAgg) set->refinementContexts = refinementContexts->clone();
    }
    storeSegment(set.release());
    return true;
}

bool Jbig2Decoder::readSymbolCodeTable(uint32_t symbolCount,
                                       std::vector<HuffmanTableRow>* table) {
    // There are 35 run codes, each given a 4-bit length; entries 32 to 34 get extra range bits for
    // their repeat counts.
    HuffmanTableRow runCodes[36];
    for (int i = 0; i < 35; ++i)
        runCodes[i] = HuffmanTableRow{i, static_cast<int32_t>(huffman.readBits(4)), 0, 0};
    runCodes[32].value = 0x103, runCodes[32].rangeLength = 2;
    runCodes[33].value = 0x203, runCodes[33].rangeLength = 3;
    runCodes[34].value = 0x20B, runCodes[34].rangeLength = 7;
    buildHuffmanTable(runCodes, 35);
    std::vector<int32_t> lengths(symbolCount, 0);
    for (uint32_t i = 0; i < symbolCount;) {
        int32_t v;
        if (!huffman.decode(runCodes, &v)) return false;
        // Values up to 256 are lengths. Values 257 to 512 repeat the previous length v - 256
        // times, so 259 repeats it 3 times; larger values repeat 0 v - 512 times. Repeats stop at
        // symbolCount.
        if (v <= 256) {
            lengths[i++] = v;
        } else {
            // A repeat of the previous length; with no previous symbol it repeats 0.
            int32_t len = v <= 512 ? (i > 0 ? lengths[i - 1] : 0) : 0;
            int32_t n = v <= 512 ? v - 256 : v - 512;
            for (int32_t k = 0; k < n && i < symbolCount; ++k) lengths[i++] = len;
        }
    }
    // The table has one row more than symbolCount, left at its default.
    table->assign(static_cast<size_t>(symbolCount) + 1, HuffmanTableRow{});
    for (uint32_t i = 0; i < symbolCount; ++i)
        (*table)[i] = HuffmanTableRow{static_cast<int32_t>(i), lengths[i], 0, 0};
    buildHuffmanTable(table->data(), static_cast<int32_t>(symbolCount));
    huffman.reset();
    return true;
}

void Jbig2Decoder::readTextRegion(uint32_t number, bool immediate, const RefList& refs) {
    RegionInfo info;
    uint32_t flags = 0, huffFlags = 0, numInstances;
    TextRegionParams p;
    bool ok = readRegionInfo(&info) && readU16(&flags);
    // Flag bits: 0 Huffman, 1 refine, 2-3 log of the strip count, 4-5 corner, 6 transposed, 7-8
    // combine operator, 9 default pixel, 10-14 signed s offset, 15 refinement template.
    p.huffman = flags & 1;
    p.refine = (flags >> 1) & 1;
    p.logStrips = static_cast<int>((flags >> 2) & 3);
    p.corner = static_cast<int>((flags >> 4) & 3);
    p.transposed = (flags >> 6) & 1;
    p.op = static_cast<Jbig2CombineOp>((flags >> 7) & 3);
    p.defaultPixel = static_cast<int>((flags >> 9) & 1);
    p.sOffset = static_cast<int>((flags >> 10) & 0x1F);
    // The 5-bit offset is sign-extended: 0x1F becomes -1 and 0x10 becomes -16.
    if (p.sOffset & 0x10) p.sOffset -= 32;
    p.refTemplate = static_cast<int>((flags >> 15) & 1);
    if (ok && p.huffman) ok = readU16(&huffFlags);
    if (ok && p.refine && p.refTemplate == 0)
        ok = readAtPixels(2, p.refAtx, p.refAty);
    if (!ok || !readU32(&numInstances)) {
        reportEof();
        return;
    }
    std::vector<BilevelBitmap*> symbols;
    std::vector<const HuffmanTableRow*> userTables;
    for (uint32_t ref : refs) {
        Jbig2StoredSegment* seg = storedSegment(ref);
        // Unlike in a symbol dictionary, a missing reference here aborts the region.
        if (!seg) {
            reportSyntax("Invalid segment reference in JBIG2 text region");
            return;
        }
        if (seg->segmentType() == 1) {
            auto* set = static_cast<Jbig2SymbolSet*>(seg);
            if (!spend(set->size())) return;
            for (uint32_t i = 0; i < set->size(); ++i) symbols.push_back(set->symbol(i));
        } else if (seg->segmentType() == 3) {
            userTables.push_back(static_cast<Jbig2UserTable*>(seg)->rows());
        }
    }
    if (p.huffman) {
        size_t u = 0;
        // Selector 0 takes t0, and 1 or 2 take t1 or t2 when these are non-zero; anything else
        // takes the next user table. So fs with selector 2 has no standard table and takes a user
        // table.
        auto pick = [&](uint32_t sel, int t0, int t1, int t2) -> const HuffmanTableRow* {
            if (sel == 0) return std_(t0);
            if (sel == 1 && t1) return std_(t1);
            if (sel == 2 && t2) return std_(t2);
            return nextUserTable(userTables, &u);
        };
        p.fs = pick(huffFlags & 3, 6, 7, 0);
        p.ds = pick((huffFlags >> 2) & 3, 8, 9, 10);
        p.dt = pick((huffFlags >> 4) & 3, 11, 12, 13);
        p.rdw = pick((huffFlags >> 6) & 3, 14, 15, 0);
        p.rdh = pick((huffFlags >> 8) & 3, 14, 15, 0);
        p.rdx = pick((huffFlags >> 10) & 3, 14, 15, 0);
        p.rdy = pick((huffFlags >> 12) & 3, 14, 15, 0);
        // The size table has a 1-bit selector.
        p.rsize = pick((huffFlags >> 14) & 1, 1, 0, 0);
        if (!p.fs || !p.ds || !p.dt || !p.rdw || !p.rdh || !p.rdx || !p.rdy || !p.rsize) {
            reportSyntax("Missing code table in JBIG2 text region");
            return;
        }
    }
    p.width = info.width;
    p.height = info.height;
    p.instances = numInstances;
    p.symbols = &symbols;
    p.symbolCount = static_cast<uint32_t>(symbols.size());
    // Huffman symbol numbers use at least one bit.
    p.symbolCodeLength = symbolCodeLength(symbols.size(), p.huffman ? 1 : 0);
    std::vector<HuffmanTableRow> codeTable;
    if (p.huffman) {
        // In Huffman mode, symbol numbers are decoded with a code table read before the region
        // data.
        if (!readSymbolCodeTable(p.symbolCount, &codeTable)) {
            reportSyntax("Invalid symbol code table in JBIG2 text region");
            return;
        }
        p.symbolCodes = codeTable.data();
    } else {
        resetIntegerContexts(p.symbolCodeLength);
        startArith();
    }
    if (p.refine) resetRefinementContexts(p.refTemplate, nullptr);
    std::unique_ptr<BilevelBitmap> bitmap(decodeTextRegion(p));
    if (!bitmap) return;
    if (immediate) {
        placeOnPage(bitmap.get(), info);
    } else {
        bitmap->setSegmentNumber(number);
        storeSegment(bitmap.release());
    }
}

BilevelBitmap* Jbig2Decoder::decodeTextRegion(const TextRegionParams& p) {
    std::unique_ptr<BilevelBitmap> region(newBitmap(p.width, p.height, 0, p.defaultPixel));
    if (!region) return nullptr;
    // strips = 1 << logStrips, so logStrips 2 gives 4.
    const int64_t strips = int64_t{1} << p.logStrips;
    // Each Huffman symbol number walks the code table's rows.
    const int64_t idCost = p.symbolCodes ? static_cast<int64_t>(p.symbolCount) + 1 : 1;
    int32_t dt = 0;
    decodeInt(p.dt, iadt.get(), p.huffman, &dt);
    // The first dt sets the starting t, negated and scaled by strips: dt = 3 with 4 strips starts
    // t at -12.
    int64_t t = -static_cast<int64_t>(dt) * strips;
    int64_t firstS = 0;
    uint32_t instances = 0;
    // Each outer pass is one strip: t advances by dt * strips, and the strip's first s advances by
    // dfs from the previous strip's first s.
    while (instances < p.instances) {
        dt = 0;
        decodeInt(p.dt, iadt.get(), p.huffman, &dt);
        t += static_cast<int64_t>(dt) * strips;
        int32_t dfs = 0;
        decodeInt(p.fs, iafs.get(), p.huffman, &dfs);
        firstS += dfs;
        int64_t s = firstS;
        while (true) {
            // Once all instances are placed the region is returned, even in the middle of a strip.
            if (instances >= p.instances) return region.release();
            // Running out of work returns the region drawn so far.
            if (!spend(64 + idCost)) return region.release();
            int32_t curt = 0;
            // With more than one strip, each instance adds a t offset within its strip, read as
            // logStrips raw bits in Huffman mode.
            if (strips != 1) {
                if (p.huffman)
                    curt = static_cast<int32_t>(huffman.readBits(p.logStrips));
                else
                    arith.decodeInteger(iait.get(), &curt);
            }
            const int64_t tt = t + curt;
            uint32_t id;
            if (!p.huffman) {
                id = arith.decodeSymbolId(p.symbolCodeLength, iaid.get());
            } else if (p.symbolCodes) {
                int32_t v = -1;
                huffman.decode(p.symbolCodes, &v);
                id = static_cast<uint32_t>(v);
            } else {
                id = huffman.readBits(p.symbolCodeLength);
            }
            // An invalid symbol number is reported but still counts as an instance.
            if (id >= p.symbolCount || !(*p.symbols)[id]) {
                reportSyntax("Invalid symbol number in JBIG2 text region");
            } else {
                const BilevelBitmap* sym = (*p.symbols)[id];
                std::unique_ptr<BilevelBitmap> refined;
                int32_t ri = 0;
                if (p.refine) {
                    if (p.huffman)
                        ri = static_cast<int32_t>(huffman.readBit());
                    else
                        arith.decodeInteger(iari.get(), &ri);
                }
                if (ri) {
                    int32_t rdw = 0, rdh = 0, rdx = 0, rdy = 0;
                    if (p.huffman) {
                        huffman.decode(p.rdw, &rdw);
                        huffman.decode(p.rdh, &rdh);
                        huffman.decode(p.rdx, &rdx);
                        huffman.decode(p.rdy, &rdy);
                        int32_t unused;
                        huffman.decode(p.rsize, &unused);
                        huffman.reset();
                        startArith();
                    } else {
                        arith.decodeInteger(iardw.get(), &rdw);
                        arith.decodeInteger(iardh.get(), &rdh);
                        arith.decodeInteger(iardx.get(), &rdx);
                        arith.decodeInteger(iardy.get(), &rdy);
                    }
                    // The refined size is the symbol's size plus rdw and rdh, and each offset is
                    // half the size delta plus rdx or rdy: rdw = 3 and rdx = 1 give 1 + 1 = 2.
                    refined.reset(decodeRefinementBitmap(
                        int64_t{sym->width()} + rdw, int64_t{sym->height()} + rdh, p.refTemplate,
                        false, *sym, (int64_t{rdw} >> 1) + rdx, (int64_t{rdh} >> 1) + rdy,
                        p.refAtx, p.refAty));
                    // An exhausted work budget ends the region with what is drawn so far;
                    // otherwise a null refinement just skips this instance.
                    if (workExhausted) return region.release();
                    sym = refined.get();
                }
                if (sym) {
                    const int64_t w = sym->width(), h = sym->height();
                    int64_t x, y;
                    if (!p.transposed) {
                        x = s;
                        // Corner bit 0 set puts tt at the symbol's top edge, and clear puts it at
                        // the bottom; when transposed, corners 0 and 1 put tt at the left edge and
                        // the others at the right.
                        y = (p.corner & 1) ? tt : tt - (h - 1);
                        // s moves to the symbol's far edge, and the ds decoded next plus sOffset
                        // gives the gap: s = 10, width 4, ds = 1 and sOffset = 0 leave s at 14.
                        s += w - 1;
                    } else {
                        x = (p.corner == 0 || p.corner == 1) ? tt : tt - (w - 1);
                        y = s;
                        s += h - 1;
                    }
                    if (!spend(sym->dataSize() / 4 + 16)) return region.release();
                    region->combine(*sym, x, y, p.op);
                }
            }
            ++instances;
            int32_t ds;
            // A failed ds decode ends the strip, and decoding goes on to the next one.
            if (!decodeInt(p.ds, iads.get(), p.huffman, &ds)) break;
            s += static_cast<int64_t>(ds) + p.sOffset;
        }
    }
    return region.release();
}
