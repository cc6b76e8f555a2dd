// The tool's and the service's own operator texts, in the language of the run.
//
// Every text has a name here and a number in the catalogues of the program folder's lang/
// (zh_CN.ini, en.ini), in the section [cardlink] beside the module's own texts. LoadTexts()
// takes them once, before the run begins, from the run's catalogue; a text that catalogue
// lacks (a catalogue of one's own, made for the module's texts only) comes from the Chinese
// catalogue, the default language. Texts are UTF-8; {1}, {2}, ... stand for the values that
// Say() puts in, in any order a language needs. Values are put in as they are, never read as
// formats: a catalogue is outside input.
#ifndef CARDLINK_SESSION_TEXTS_H_
#define CARDLINK_SESSION_TEXTS_H_

#include <initializer_list>
#include <string>
#include <vector>

namespace cardlink {

// X(name, number)
#define CARDLINK_TEXTS(X)                                                        \
  /* The labels of a card's fields, one for each field whatever the card. */     \
  X(kLabelName, 101)                                                             \
  X(kLabelSex, 102)                                                              \
  X(kLabelNation, 103)                                                           \
  X(kLabelBirthDate, 104)                                                        \
  X(kLabelIdNumber, 105)                                                         \
  X(kLabelAddress, 106)                                                          \
  X(kLabelAuthority, 107)                                                        \
  X(kLabelValidStart, 108)                                                       \
  X(kLabelValidEnd, 109)                                                         \
  X(kLabelNewestAddress, 110)                                                    \
  X(kLabelReserved, 111)                                                         \
  X(kLabelSerialNumber, 112)                                                     \
  X(kLabelTravelPermitNumber, 113)                                               \
  X(kLabelIssueCount, 114)                                                       \
  X(kLabelChineseName, 115)                                                      \
  X(kLabelCardNumber, 116)                                                       \
  X(kLabelEnglishName, 117)                                                      \
  X(kLabelNationality, 118)                                                      \
  X(kLabelCardVersion, 119)                                                      \
  X(kLabelAuthorityCode, 120)                                                    \
  X(kLabelNoNation, 121)                                                         \
  X(kLabelNoAddress, 122)                                                        \
  X(kLabelNoAuthority, 123)                                                      \
  X(kLabelCard, 124)                                                             \
  X(kLabelExtra, 125)                                                            \
  /* Why a read failed or what it lacked. */                                     \
  X(kReasonNoCard, 201)                                                          \
  X(kReasonTypeUnsupported, 202)                                                 \
  X(kReasonSerialNotTried, 203)                                                  \
  X(kReasonSerialNoAnswer, 204)                                                  \
  X(kReasonIcInstead, 205)                                                       \
  X(kReasonUnexpectedResult, 206)                                                \
  X(kReasonPhotoDecode, 207)                                                     \
  X(kReasonNoPhotoFiled, 208)                                                    \
  X(kReasonInterrupted, 209)                                                     \
  X(kReasonCheckNoAnswer, 210)                                                   \
  X(kReasonNotInitialised, 211)                                                  \
  /* The lines of the tool's output. */                                          \
  X(kLineReaderOnPort, 301)                                                      \
  X(kLinePhotoNotFiled, 302)                                                     \
  X(kLinePhoto, 303)                                                             \
  X(kLineReadNumber, 304)                                                        \
  X(kLineIcCard, 305)                                                            \
  X(kLineEvent1003, 306)                                                         \
  X(kLineEvent1002, 307)                                                         \
  X(kErrorPhotoNotFiled, 308)                                                    \
  X(kErrorNotReadSeeNotice, 309)                                                 \
  X(kErrorNotRead, 310)                                                          \
  X(kErrorNotInitialised, 311)                                                   \
  X(kErrorNotInitialisedSeeMessage, 312)                                         \
  X(kLineWaiting, 313)                                                           \
  X(kLineDeviceId, 314)                                                          \
  X(kLineNoDeviceId, 315)                                                        \
  X(kLineErrorEntry, 316)                                                        \
  X(kLineAnswers, 317)                                                           \
  X(kLineNoAnswer, 318)                                                          \
  X(kLabelReaderType, 319)                                                       \
  X(kLabelReaderName, 320)                                                       \
  X(kLabelCardType, 321)                                                         \
  X(kLabelModuleVersion, 322)                                                    \
  X(kLabelConfiguration, 323)                                                    \
  X(kLineShownInAll, 325)                                                        \
  X(kLineTimes, 326)                                                             \
  X(kFormNotice, 328)                                                            \
  X(kFormFailure, 329)                                                           \
  X(kFormQuestion, 330)                                                          \
  X(kAnswerYes, 331)                                                             \
  X(kAnswerNo, 332)                                                              \
  X(kSignalEndingAfterCall, 334)                                                 \
  X(kSignalEndedAtOnce, 335)                                                     \
  X(kWarning, 336)                                                               \
  X(kErrorCannotWriteOutput, 337)                                                \
  X(kErrorDiskFull, 341)                                                         \
  X(kErrorPipeClosed, 342)                                                       \
  X(kLabelDeviceConfiguration, 338)                                              \
  X(kLabelSharedFile, 339)                                                       \
  X(kLineAbsentDefault, 340)                                                     \
  X(kLineFileNotReadDefault, 343)                                                \
  X(kErrorCannotLoadModule, 350)                                                 \
  X(kErrorNoReaderRegistered, 351)                                               \
  X(kErrorCannotTrace, 352)                                                      \
  X(kErrorNoTemporaryFolder, 353)                                                \
  X(kErrorCannotWrite, 354)                                                      \
  X(kSignalEndingAfterRead, 344)                                                 \
  X(kReadDurationWarning, 366)                                                   \
  X(kReadDurationWaits, 369)                                                     \
  X(kDurationSeconds, 367)                                                       \
  X(kDurationSecondsLong, 368)                                                   \
  /* Files that exist but are not read, and what that means. */                  \
  X(kNotReadDeviceConfig, 355)                                                   \
  X(kNotReadSharedHardwareFile, 356)                                             \
  X(kNotReadCatalogue, 357)                                                      \
  X(kNotReadScenario, 358)                                                       \
  X(kNotReadCardFile, 359)                                                       \
  X(kNotReadKeysDefault, 360)                                                    \
  X(kNotReadTextsUntranslated, 361)                                              \
  X(kNotReadBrokenReader, 362)                                                   \
  X(kNotReadMeaning, 363)                                                        \
  X(kNotReadNotRegular, 364)                                                     \
  X(kNotReadTooLarge, 365)                                                       \
  /* Warnings of settings and options. */                                        \
  X(kWarnTypeUnsupported, 401)                                                   \
  X(kWarnReadSnNoOpenInside, 402)                                                \
  X(kWarnSerialNeverRead, 403)                                                   \
  X(kWarnNoSerial, 404)                                                          \
  X(kWarnNoIcNumber, 405)                                                        \
  X(kWarnNotDecimal, 406)                                                        \
  X(kWarnNot32Bit, 407)                                                          \
  X(kWarnOutOfRange, 408)                                                        \
  X(kRangeStart, 409)                                                            \
  X(kRangeFix, 410)                                                              \
  X(kRangeBaud, 411)                                                             \
  X(kRangeFlag, 412)                                                             \
  X(kRangeTries, 413)                                                            \
  X(kRangeMilliseconds, 414)                                                     \
  X(kRangeReset, 415)                                                            \
  /* Why a library does not load. */                                             \
  X(kLibraryDidNotLoad, 450)                                                     \
  X(kLibraryDependencyMissing, 451)                                              \
  X(kLibraryDependenciesMissing, 452)                                            \
  X(kLibraryFileMissing, 453)                                                    \
  X(kLibraryFolder, 454)                                                         \
  X(kLibraryNotAFile, 466)                                                       \
  X(kLibraryWillNotWork, 467)                                                    \
  X(kEntriesOneMissing, 468)                                                     \
  X(kEntriesNoneExported, 469)                                                   \
  X(kEntriesSomeMissing, 470)                                                    \
  X(kEntriesDecorated, 496)                                                      \
  X(kEntriesAndMore, 497)                                                        \
  X(kLibraryUnreadable, 455)                                                     \
  X(kLibraryNotALibrary, 456)                                                    \
  X(kLibraryTruncated, 457)                                                      \
  X(kLibraryDetailFolder, 620)                                                   \
  X(kLibraryDetailNotARegularFile, 621)                                          \
  X(kLibraryDetailElfHeaderCut, 622)                                             \
  X(kLibraryDetailElfUnknownClass, 623)                                          \
  X(kLibraryDetailElfBigEndian, 624)                                             \
  X(kLibraryDetailElfProgram, 625)                                               \
  X(kLibraryDetailElfObjectFile, 626)                                            \
  X(kLibraryDetailElfNoProgramHeaders, 627)                                      \
  X(kLibraryDetailElfProgramHeadersBeyondEnd, 628)                               \
  X(kLibraryDetailElfSegmentBeyondEnd, 629)                                      \
  X(kLibraryDetailDosHeaderCut, 630)                                             \
  X(kLibraryDetailPeHeaderBeyondEnd, 631)                                        \
  X(kLibraryDetailDosProgram, 632)                                               \
  X(kLibraryDetailPeHeaderCut, 633)                                              \
  X(kLibraryDetailPeOptionalHeaderCut, 634)                                      \
  X(kLibraryDetailPeUnknownKind, 635)                                            \
  X(kLibraryDetailPeProgram, 636)                                                \
  X(kLibraryDetailPeSectionTableBeyondEnd, 637)                                  \
  X(kLibraryDetailPeSectionBeyondEnd, 638)                                       \
  X(kLibraryDetailEmptyFile, 639)                                                \
  X(kLibraryDetailUnknownFormat, 640)                                            \
  X(kLibraryWindowsDll, 458)                                                     \
  X(kLibraryLinuxLibrary, 459)                                                   \
  X(kLibraryWordSize, 460)                                                       \
  X(kLibraryMachine, 461)                                                        \
  X(kLibraryDependencyMissingSystem, 462)                                        \
  X(kLibraryDidNotLoadBecause, 463)                                              \
  X(kModuleWillNotLoad, 464)                                                     \
  X(kVendorLibraryWillNotLoad, 465)                                              \
  /* What is wrong with the working folder, and what to do. */                   \
  X(kFolderElsewhere, 471)                                                       \
  X(kFolderFileSizeLimit, 472)                                                   \
  X(kFolderRaiseFileSizeLimit, 473)                                              \
  X(kFolderDiskFull, 474)                                                        \
  X(kFolderFreeSpace, 475)                                                       \
  X(kFolderNotWritable, 476)                                                     \
  X(kFolderGrantWrite, 477)                                                      \
  X(kFolderInTheWay, 478)                                                        \
  X(kFolderRemoveFolder, 479)                                                    \
  X(kFolderLockIsLink, 480)                                                      \
  X(kFolderRemoveLink, 481)                                                      \
  X(kFolderLockNotPlain, 482)                                                    \
  X(kFolderRemoveLock, 483)                                                      \
  X(kFolderNoLockFile, 484)                                                      \
  X(kFolderLockNotOpened, 485)                                                   \
  X(kFolderLetOpen, 486)                                                         \
  X(kFolderLockNotHad, 487)                                                      \
  X(kFolderReadAgain, 488)                                                       \
  X(kFolderNotWritten, 489)                                                      \
  X(kFolderCheckSpace, 490)                                                      \
  X(kFolderImgNotFolder, 491)                                                    \
  X(kFolderMoveAway, 492)                                                        \
  X(kFolderProblem, 493)                                                         \
  X(kFolderDecoderCannotWrite, 494)                                              \
  X(kFolderBecause, 495)                                                         \
  /* The service: its page, its error documents and its log. */                  \
  X(kPageLanguage, 500)                                                          \
  X(kPageTitle, 501)                                                             \
  X(kPageConnecting, 502)                                                        \
  X(kPagePhotoAlt, 503)                                                          \
  X(kPagePlaceCard, 504)                                                         \
  X(kPageReadNow, 505)                                                           \
  X(kPageReaderOnPort, 506)                                                      \
  X(kPageReaderDown, 507)                                                        \
  X(kPageCardRead, 508)                                                          \
  X(kPageReconnecting, 509)                                                      \
  X(kPageReading, 510)                                                           \
  X(kPageNoAnswer, 511)                                                          \
  X(kPageConnectReader, 512)                                                     \
  X(kPageRetryingIn, 513)                                                        \
  X(kPageBlocked, 514)                                                           \
  X(kPageLooking, 515)                                                           \
  X(kPageRefusedType, 516)                                                       \
  X(kPageRefusedRead, 517)                                                       \
  X(kPageRefusedPhoto, 518)                                                      \
  X(kPageReaderDownBecause, 519)                                                 \
  X(kServeNotFound, 520)                                                         \
  X(kServeTooLarge, 521)                                                         \
  X(kServeUriTooLong, 522)                                                       \
  X(kServeBadRequest, 523)                                                       \
  X(kServeHeadersTooLarge, 551)                                                  \
  X(kServeBadParameter, 524)                                                     \
  X(kServeBusy, 525)                                                             \
  X(kServeNotInitialised, 526)                                                   \
  X(kServeReadTimeout, 527)                                                      \
  X(kServeStopping, 528)                                                         \
  X(kServeTooManyClients, 529)                                                   \
  X(kServeMethodNotAllowed, 530)                                                 \
  X(kServeNotAcceptable, 535)                                                    \
  X(kServeRequestTimeout, 536)                                                   \
  X(kServeInternalError, 537)                                                    \
  X(kServeCannotListen, 538)                                                     \
  X(kServePortInUse, 539)                                                        \
  X(kServeNotIpv4, 550)                                                          \
  X(kServeHostNotAllowed, 531)                                                   \
  X(kServeOriginNotAllowed, 532)                                                 \
  X(kServeSiteWithoutOrigin, 533)                                                \
  X(kServePreflightRefused, 534)                                                 \
  X(kLogListening, 540)                                                          \
  X(kLogReaderOnPort, 541)                                                       \
  X(kLogReaderNotInitialised, 542)                                               \
  X(kLogStopped, 543)                                                            \
  X(kLogReaderInitialised, 544)                                                  \
  X(kLogReaderLost, 545)                                                         \
  X(kReaderDoesNotAnswer, 546)                                                   \
  X(kPageSimulated, 548)                                                         \
  X(kLogSimulatedSuffix, 549)                                                    \
  X(kLogRefused, 552)                                                            \
  X(kLogRequestRefused, 554)                                                     \
  X(kLogStreamClosed, 555)                                                       \
  X(kLogStoppingOnSignal, 2200)                                                  \
  /* The paths a page is told of (serve/page_paths.h). */                        \
  X(kPathWorkingFolder, 2201)                                                    \
  X(kPathProgramFolder, 2202)                                                    \
  X(kPathHomeFolder, 2203)                                                       \
  X(kPathDeviceConfig, 2204)                                                     \
  X(kPathInFolder, 2205)                                                         \
  X(kPathElsewhere, 2206)                                                        \
  X(kPathStartFolder, 2207)                                                      \
  /* The service's refusals of its options, and what keeps it from starting. */  \
  X(kServeListenPort, 2208)                                                      \
  X(kServeListenNotNumeric, 2209)                                                \
  X(kServeListenRemote, 2210)                                                    \
  X(kServeListenAnyAddress, 2211)                                                \
  X(kServeNoJson, 2212)                                                          \
  X(kServeOriginNotSecure, 2213)                                                 \
  X(kServeCannotWorkIn, 2214)                                                    \
  X(kServeNoWakeUp, 2215)                                                        \
  X(kLogHandlerFailed, 2216)                                                     \
  X(kServeNoReadFolder, 2217)                                                    \
  X(kServeTemporaryFolder, 2218)                                                 \
  X(kServeCannotCopy, 2219)                                                      \
  X(kServeCannotMakeKept, 2220)                                                  \
  X(kServeOriginScheme, 2221)                                                    \
  X(kServeOriginNoHost, 2222)                                                    \
  X(kServeOriginNotBare, 2223)                                                   \
  X(kServeOriginUpperCase, 2224)                                                 \
  X(kServeOriginIpv6Form, 2225)                                                  \
  X(kServeOriginBrackets, 2226)                                                  \
  X(kServeOriginPort, 2227)                                                      \
  X(kServeOriginSchemePort, 2228)                                                \
  /* The simulated reader. */                                                    \
  X(kLineSimulatedReader, 601)                                                   \
  X(kSimulatedStandIn, 602)                                                      \
  X(kSimulatedStandIns, 603)                                                     \
  X(kSimulatedWarning, 604)                                                      \
  X(kLabelVendorLibraries, 605)                                                  \
  /* The service's start at logon. */                                            \
  X(kAutostartLogonStart, 606)                                                   \
  X(kAutostartNone, 607)                                                         \
  X(kAutostartNoProgram, 608)                                                    \
  X(kAutostartSystemd, 609)                                                      \
  X(kAutostartCannotOpenKey, 610)                                                \
  X(kAutostartCannotChange, 611)                                                 \
  X(kAutostartCannotCreate, 612)                                                 \
  X(kAutostartCannotCopy, 613)                                                   \
  X(kAutostartWindowsError, 614)                                                 \
  X(kAutostartEntry, 615)                                                        \
  X(kAutostartNoLocalAppData, 616)                                               \
  /* The card watch: a reader lost and back, a question the tool answered. */    \
  X(kReaderDoesNotAnswerSaying, 2300)                                            \
  X(kLineReaderLost, 2301)                                                       \
  X(kLineReaderBack, 2302)                                                       \
  X(kLineQuestionAnsweredNo, 2303)                                               \
  X(kLineQuestionAnsweredYes, 2304)                                              \
  /* The card checks: their verdicts' words, their texts, ages and places. */    \
  X(kCheckFailed, 2500)                                                          \
  X(kCheckWarning, 2501)                                                         \
  X(kCheckUnknown, 2502)                                                         \
  X(kCheckCharacterOk, 2503)                                                     \
  X(kCheckCharacterWrong, 2504)                                                  \
  X(kCheckCharacterForm, 2505)                                                   \
  X(kCheckCharacterNone, 2506)                                                   \
  X(kRegionOk, 2507)                                                             \
  X(kRegionRetired, 2508)                                                        \
  X(kRegionNotInTable, 2509)                                                     \
  X(kRegionNone, 2510)                                                           \
  X(kRegionPermitOk, 2511)                                                       \
  X(kRegionPermitWrong, 2512)                                                    \
  X(kPlaceHongKong, 2513)                                                        \
  X(kPlaceMacao, 2514)                                                           \
  X(kPlaceTaiwan, 2515)                                                          \
  X(kBirthDateOk, 2516)                                                          \
  X(kBirthDateOkAlone, 2517)                                                     \
  X(kBirthDateNotADate, 2518)                                                    \
  X(kBirthDateFuture, 2519)                                                      \
  X(kBirthDateDiffers, 2520)                                                     \
  X(kSexOk, 2521)                                                                \
  X(kSexDiffers, 2522)                                                           \
  X(kSexNone, 2523)                                                              \
  X(kSexNotStated, 2524)                                                         \
  X(kSexMan, 2525)                                                               \
  X(kSexWoman, 2526)                                                             \
  X(kExpiryOk, 2527)                                                             \
  X(kExpiryLongTerm, 2528)                                                       \
  X(kExpiryExpired, 2529)                                                        \
  X(kExpirySoon, 2530)                                                           \
  X(kExpiryNotADate, 2531)                                                       \
  X(kStartOk, 2532)                                                              \
  X(kStartNotADate, 2533)                                                        \
  X(kStartAfterEnd, 2534)                                                        \
  X(kStartNotYet, 2535)                                                          \
  X(kTermOk, 2536)                                                               \
  X(kTermDiffers, 2537)                                                          \
  X(kTermUnknown, 2538)                                                          \
  X(kTermYears, 2539)                                                            \
  X(kTermLong, 2540)                                                             \
  X(kTermDates, 2541)                                                            \
  X(kLabelAge, 2542)                                                             \
  X(kAgeYears, 2543)                                                             \
  X(kLabelRegion, 2544)                                                          \
  X(kPageChecks, 2545)                                                           \
  /* The forms of values in a sentence: ports, labelled values, lists, dates. */ \
  X(kPortUsb, 2801)                                                              \
  X(kPortCom, 2802)                                                              \
  X(kLabelled, 2803)                                                             \
  X(kListJoin, 2804)                                                             \
  X(kDate, 2805)                                                                 \
  X(kMonth1, 2806)                                                               \
  X(kMonth2, 2807)                                                               \
  X(kMonth3, 2808)                                                               \
  X(kMonth4, 2809)                                                               \
  X(kMonth5, 2810)                                                               \
  X(kMonth6, 2811)                                                               \
  X(kMonth7, 2812)                                                               \
  X(kMonth8, 2813)                                                               \
  X(kMonth9, 2814)                                                               \
  X(kMonth10, 2815)                                                              \
  X(kMonth11, 2816)                                                              \
  X(kMonth12, 2817)                                                              \
  X(kModuleBuilt, 2818)                                                          \
  X(kClauseJoin, 2819)                                                           \
  X(kDateWithDigits, 2827)                                                       \
  /* cardlink config's table. */                                                 \
  X(kConfigColumnFile, 2820)                                                     \
  X(kConfigColumnSection, 2821)                                                  \
  X(kConfigColumnKey, 2822)                                                      \
  X(kConfigColumnValue, 2823)                                                    \
  X(kConfigColumnInFile, 2824)                                                   \
  X(kConfigFileDevice, 2825)                                                     \
  X(kConfigFileShared, 2826)                                                     \
  /* The C library, libcardlink. */                                              \
  X(kCapiNullArgument, 2701)                                                     \
  X(kCapiBufferTooSmall, 2702)                                                   \
  X(kCapiHandleNotOpen, 2703)                                                    \
  X(kCapiAnotherReaderOpen, 2704)                                                \
  X(kCapiWatchRunning, 2705)                                                     \
  X(kCapiInCallback, 2706)                                                       \
  X(kCapiNothingRead, 2707)                                                      \
  X(kCapiNoPhoto, 2708)                                                          \
  X(kCapiOptionsSize, 2709)                                                      \
  X(kCapiNoProgramFolder, 2710)                                                  \
  X(kCapiInternal, 2711)                                                         \
  X(kCapiUnknownForm, 2712)                                                      \
  X(kCapiDeviceDir, 2713)                                                        \
  /* The service's photos and settings. */                                       \
  X(kLogPhotosNotKept, 2400)                                                     \
  X(kLogPhotosKept, 2401)                                                        \
  X(kLogPhotosRemoved, 2402)                                                     \
  X(kLabelServiceSettings, 2403)                                                 \
  X(kSettingDefault, 2404)                                                       \
  X(kSettingCommandLine, 2405)                                                   \
  X(kSettingsRefused, 2406)                                                      \
  X(kSettingFileLine, 2407)                                                      \
  /* The help and the usage errors of the command line. */                       \
  X(kHelpTool, 2830)                                                             \
  X(kHelpToolCommands, 2831)                                                     \
  X(kHelpUsageLabel, 2832)                                                       \
  X(kHelpOptionsLabel, 2833)                                                     \
  X(kHelpWordsLabel, 2834)                                                       \
  X(kHelpCommandsLabel, 2835)                                                    \
  X(kHelpExitCodesLabel, 2836)                                                   \
  X(kHelpOptionsWord, 2837)                                                      \
  X(kHelpCommandWord, 2838)                                                      \
  X(kHelpOptionHelp, 2839)                                                       \
  X(kHelpOptionVersion, 2840)                                                    \
  X(kHelpOptionDeviceDir, 2841)                                                  \
  X(kHelpOptionConfig, 2842)                                                     \
  X(kHelpOptionLang, 2843)                                                       \
  X(kHelpOptionWorkdir, 2844)                                                    \
  X(kHelpOptionJson, 2845)                                                       \
  X(kHelpOptionTrace, 2846)                                                      \
  X(kHelpOptionAnswer, 2847)                                                     \
  X(kHelpRead, 2848)                                                             \
  X(kHelpReadType, 2849)                                                         \
  X(kHelpReadPromptError, 2850)                                                  \
  X(kHelpReadSn, 2851)                                                           \
  X(kHelpReadRepeat, 2852)                                                       \
  X(kHelpReadWatch, 2853)                                                        \
  X(kHelpReadInterval, 2854)                                                     \
  X(kHelpCheck, 2855)                                                            \
  X(kHelpConfig, 2856)                                                           \
  X(kHelpInfo, 2857)                                                             \
  X(kHelpServe, 2858)                                                            \
  X(kHelpServeListen, 2859)                                                      \
  X(kHelpServeAllowRemote, 2860)                                                 \
  X(kHelpServeAllowOrigin, 2861)                                                 \
  X(kHelpServeInterval, 2862)                                                    \
  X(kHelpServeMaxClients, 2863)                                                  \
  X(kHelpSim, 2864)                                                              \
  X(kHelpSimAction, 2865)                                                        \
  X(kHelpSimArgs, 2866)                                                          \
  X(kHelpAutostart, 2867)                                                        \
  X(kHelpAutostartAction, 2868)                                                  \
  X(kHelpHelp, 2869)                                                             \
  X(kHelpHelpCommand, 2870)                                                      \
  X(kExit0, 2871)                                                                \
  X(kExit1, 2872)                                                                \
  X(kExit2, 2873)                                                                \
  X(kExit3, 2874)                                                                \
  X(kExit4, 2875)                                                                \
  X(kExit5, 2876)                                                                \
  X(kExit6, 2877)                                                                \
  X(kExitSignal, 2878)                                                           \
  X(kExitServe0, 2879)                                                           \
  X(kExitServe1, 2880)                                                           \
  X(kExitServe3, 2881)                                                           \
  X(kUsageLine, 2882)                                                            \
  X(kUsageSeeHelp, 2883)                                                         \
  X(kUsageNotACommand, 2884)                                                     \
  X(kUsageNoCommand, 2885)                                                       \
  X(kUsageUnexpected, 2886)                                                      \
  X(kUsageUnexpectedMany, 2887)                                                  \
  X(kUsageNeedsValue, 2888)                                                      \
  X(kUsageMissing, 2889)                                                         \
  X(kUsageNotWholeNumber, 2890)                                                  \
  X(kUsageNotAChoice, 2891)                                                      \
  X(kUsageRefused, 2892)                                                         \
  X(kUsageNotUnderstood, 2893)                                                   \
  X(kUsageDeviceDir, 2894)                                                       \
  X(kHelpHeading, 2895)                                                          \
  X(kLangNoCatalogueFile, 2896)                                                  \
  X(kLangNoCatalogue, 2897)                                                      \
  X(kLangNoneAvailable, 2898)                                                    \
  X(kLangInvalid, 2899)                                                          \
  X(kUsageTool, 2900)                                                            \
  X(kUsageNoConfigFile, 2901)                                                    \
  X(kUsageCannotWorkIn, 2902)                                                    \
  X(kExitServeSignal, 2903)                                                      \
  X(kHelpServeKeepPhotos, 2904)                                                  \
  X(kHelpServeAudit, 2905)                                                       \
  X(kLineWatchWaiting, 2906)                                                     \
  X(kLineWatchSummary, 2907)

// The value of an enumerator is the catalogue key that Say() looks up, so renumbering a row means
// renumbering the text in the catalogues too. The compiler accepts two names with one number; both
// would then show the same text. Kinds of card have no enumerator here: the fixed underlying type
// int lets their numbers be cast to Text all the same. SayDate() counts on from kMonth1, so the
// twelve months must keep consecutive numbers in calendar order: for March it computes 2806 + 3 -
// 1 = 2808, which is kMonth3.
enum class Text : int {
// Turns each row into one enumerator with its comma: X(kLabelName, 101) becomes kLabelName = 101,
// and the comma after the last row is allowed in an enum. texts.cc expands the same list with a
// macro that keeps only the number, so a row added there reaches TextNumbers() and the test for
// missing texts without further code. From then on, a run's catalogue without that number makes
// LoadTexts() read the fallback catalogue as well.
#define CARDLINK_TEXT_ENUM(name, number) name = number,
  // The list is one macro over many source lines, so every row but the last ends in a backslash; a
  // row added at the end needs one put on the row before it. Notes between rows have to be block
  // comments, since a line comment ending in a backslash would swallow the next row. Rows need not
  // be in numeric order, as a lookup goes by number, but their order is the one TextNumbers()
  // returns. CARDLINK_TEXTS stays defined after this use because texts.cc expands it again.
  CARDLINK_TEXTS(CARDLINK_TEXT_ENUM)
#undef CARDLINK_TEXT_ENUM
};

// The section of the tool's texts in a catalogue.
extern const char kTextSourceKey[];

// Takes every text from the catalogue `path` (UTF-8), and those it lacks from `fallbackPath`,
// which is read only when `path` lacks one. Each file is read once, into the host's
// translation catalogue, whose texts Say() then shows as they are: nothing is copied or
// converted at load. Called once, before any thread that shows a text starts. The host's
// translation catalogue is `path` afterwards (empty: none). A text that neither file has shows
// as its number. False when `path` is given and refused.
bool LoadTexts(const std::string& path, const std::string& fallbackPath);

// The text in the run's language, with {1}, {2}, ... replaced by `values`.
std::string Say(Text text);
// Looks the number up in the run's catalogue, then in the fallback, and passes the text found to
// FillIn(), where {1} takes the first value. Placeholders have a single digit, so a text can use
// at most nine values; with two values given, {3} stays in the output as written. A value that
// itself contains {2} is not filled in again, as only the catalogue's text is scanned. When
// neither catalogue has the text, the values follow its number: kLabelled with "a" and "b" gives
// "[cardlink 2803] a b". The lookup takes no lock and relies on LoadTexts() having finished first.
std::string Say(Text text, std::initializer_list<std::string> values);
// `text` with {1}, {2}, ... replaced by `values`; other braces stay as they are.
std::string FillIn(const std::string& text, std::initializer_list<std::string> values);

// `label` and `value` as the language joins them ("标签：值", "label: value").
std::string SayLabelled(const std::string& label, const std::string& value);
// `items` as a list in the run's language ("甲、乙", "a, b"); empty for none.
std::string SayList(const std::vector<std::string>& items);
// `clauses` joined as one sentence ("甲；乙", "a; b").
std::string SayClauses(const std::vector<std::string>& clauses);
// A span of whole seconds: "42 秒", and from a minute on with its hours, minutes and seconds.
std::string SayDuration(long long seconds);
// A card's date YYYYMMDD as people write it ("1990年3月7日", "7 March 1990"); any other text
// (长期, a date that does not exist) as it is.
std::string SayDate(const std::string& yyyymmdd);

// Every text's number: those of CARDLINK_TEXTS in their order, then the names of the kinds of
// card, whose numbers their rows in the kinds' table hold (Say(static_cast<Text>(number))).
const int* TextNumbers(size_t* count);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_TEXTS_H_
