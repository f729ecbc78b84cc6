// Line icons of the kit, each imported on its own so that only these glyphs are bundled.
import IconAdjustments from '@tabler/icons-react/icons/IconAdjustments';
import IconAdjustmentsHorizontal from '@tabler/icons-react/icons/IconAdjustmentsHorizontal';
import IconAlarm from '@tabler/icons-react/icons/IconAlarm';
import IconAlertCircle from '@tabler/icons-react/icons/IconAlertCircle';
import IconAlertTriangle from '@tabler/icons-react/icons/IconAlertTriangle';
import IconAlignCenter from '@tabler/icons-react/icons/IconAlignCenter';
import IconAlignJustified from '@tabler/icons-react/icons/IconAlignJustified';
import IconAlignLeft from '@tabler/icons-react/icons/IconAlignLeft';
import IconAlignRight from '@tabler/icons-react/icons/IconAlignRight';
import IconApiApp from '@tabler/icons-react/icons/IconApiApp';
import IconApps from '@tabler/icons-react/icons/IconApps';
import IconArchive from '@tabler/icons-react/icons/IconArchive';
import IconArrowAutofitHeight from '@tabler/icons-react/icons/IconArrowAutofitHeight';
import IconArrowAutofitWidth from '@tabler/icons-react/icons/IconArrowAutofitWidth';
import IconArrowBackUp from '@tabler/icons-react/icons/IconArrowBackUp';
import IconArrowBarToDown from '@tabler/icons-react/icons/IconArrowBarToDown';
import IconArrowBarToUp from '@tabler/icons-react/icons/IconArrowBarToUp';
import IconArrowDown from '@tabler/icons-react/icons/IconArrowDown';
import IconArrowForwardUp from '@tabler/icons-react/icons/IconArrowForwardUp';
import IconArrowLeft from '@tabler/icons-react/icons/IconArrowLeft';
import IconArrowRight from '@tabler/icons-react/icons/IconArrowRight';
import IconArrowUp from '@tabler/icons-react/icons/IconArrowUp';
import IconArrowsDiagonal from '@tabler/icons-react/icons/IconArrowsDiagonal';
import IconArrowsExchange from '@tabler/icons-react/icons/IconArrowsExchange';
import IconArrowsHorizontal from '@tabler/icons-react/icons/IconArrowsHorizontal';
import IconArrowsJoin from '@tabler/icons-react/icons/IconArrowsJoin';
import IconArrowsMaximize from '@tabler/icons-react/icons/IconArrowsMaximize';
import IconArrowsMinimize from '@tabler/icons-react/icons/IconArrowsMinimize';
import IconArrowsMove from '@tabler/icons-react/icons/IconArrowsMove';
import IconArrowsSort from '@tabler/icons-react/icons/IconArrowsSort';
import IconArrowsSplit from '@tabler/icons-react/icons/IconArrowsSplit';
import IconArrowsVertical from '@tabler/icons-react/icons/IconArrowsVertical';
import IconAt from '@tabler/icons-react/icons/IconAt';
import IconBadge from '@tabler/icons-react/icons/IconBadge';
import IconBarcode from '@tabler/icons-react/icons/IconBarcode';
import IconBell from '@tabler/icons-react/icons/IconBell';
import IconBellOff from '@tabler/icons-react/icons/IconBellOff';
import IconBlur from '@tabler/icons-react/icons/IconBlur';
import IconBold from '@tabler/icons-react/icons/IconBold';
import IconBolt from '@tabler/icons-react/icons/IconBolt';
import IconBook from '@tabler/icons-react/icons/IconBook';
import IconBook2 from '@tabler/icons-react/icons/IconBook2';
import IconBookmark from '@tabler/icons-react/icons/IconBookmark';
import IconBookmarks from '@tabler/icons-react/icons/IconBookmarks';
import IconBooks from '@tabler/icons-react/icons/IconBooks';
import IconBorderAll from '@tabler/icons-react/icons/IconBorderAll';
import IconFileSpreadsheet from '@tabler/icons-react/icons/IconFileSpreadsheet';
import IconBrain from '@tabler/icons-react/icons/IconBrain';
import IconBrightnessHalf from '@tabler/icons-react/icons/IconBrightnessHalf';
import IconBrush from '@tabler/icons-react/icons/IconBrush';
import IconBuilding from '@tabler/icons-react/icons/IconBuilding';
import IconBuildingBank from '@tabler/icons-react/icons/IconBuildingBank';
import IconCalendar from '@tabler/icons-react/icons/IconCalendar';
import IconCamera from '@tabler/icons-react/icons/IconCamera';
import IconCash from '@tabler/icons-react/icons/IconCash';
import IconCategory from '@tabler/icons-react/icons/IconCategory';
import IconCertificate from '@tabler/icons-react/icons/IconCertificate';
import IconChartBar from '@tabler/icons-react/icons/IconChartBar';
import IconChartPie from '@tabler/icons-react/icons/IconChartPie';
import IconCheck from '@tabler/icons-react/icons/IconCheck';
import IconCheckbox from '@tabler/icons-react/icons/IconCheckbox';
import IconChevronDown from '@tabler/icons-react/icons/IconChevronDown';
import IconChevronLeft from '@tabler/icons-react/icons/IconChevronLeft';
import IconChevronRight from '@tabler/icons-react/icons/IconChevronRight';
import IconChevronUp from '@tabler/icons-react/icons/IconChevronUp';
import IconChevronsDown from '@tabler/icons-react/icons/IconChevronsDown';
import IconChevronsLeft from '@tabler/icons-react/icons/IconChevronsLeft';
import IconChevronsRight from '@tabler/icons-react/icons/IconChevronsRight';
import IconChevronsUp from '@tabler/icons-react/icons/IconChevronsUp';
import IconCircle from '@tabler/icons-react/icons/IconCircle';
import IconCircleCheck from '@tabler/icons-react/icons/IconCircleCheck';
import IconCircleDashed from '@tabler/icons-react/icons/IconCircleDashed';
import IconCircleHalf2 from '@tabler/icons-react/icons/IconCircleHalf2';
import IconCircleMinus from '@tabler/icons-react/icons/IconCircleMinus';
import IconCirclePlus from '@tabler/icons-react/icons/IconCirclePlus';
import IconCircleX from '@tabler/icons-react/icons/IconCircleX';
import IconClick from '@tabler/icons-react/icons/IconClick';
import IconClipboard from '@tabler/icons-react/icons/IconClipboard';
import IconClipboardCheck from '@tabler/icons-react/icons/IconClipboardCheck';
import IconClipboardList from '@tabler/icons-react/icons/IconClipboardList';
import IconClipboardText from '@tabler/icons-react/icons/IconClipboardText';
import IconClock from '@tabler/icons-react/icons/IconClock';
import IconCloud from '@tabler/icons-react/icons/IconCloud';
import IconCloudDownload from '@tabler/icons-react/icons/IconCloudDownload';
import IconCloudUpload from '@tabler/icons-react/icons/IconCloudUpload';
import IconCode from '@tabler/icons-react/icons/IconCode';
import IconColorPicker from '@tabler/icons-react/icons/IconColorPicker';
import IconColumns from '@tabler/icons-react/icons/IconColumns';
import IconCommand from '@tabler/icons-react/icons/IconCommand';
import IconCompass from '@tabler/icons-react/icons/IconCompass';
import IconComponents from '@tabler/icons-react/icons/IconComponents';
import IconContrast from '@tabler/icons-react/icons/IconContrast';
import IconCopy from '@tabler/icons-react/icons/IconCopy';
import IconCopyCheck from '@tabler/icons-react/icons/IconCopyCheck';
import IconCopyPlus from '@tabler/icons-react/icons/IconCopyPlus';
import IconCpu2 from '@tabler/icons-react/icons/IconCpu2';
import IconCreditCard from '@tabler/icons-react/icons/IconCreditCard';
import IconCrop from '@tabler/icons-react/icons/IconCrop';
import IconCrown from '@tabler/icons-react/icons/IconCrown';
import IconCut from '@tabler/icons-react/icons/IconCut';
import IconDatabase from '@tabler/icons-react/icons/IconDatabase';
import IconDeviceDesktop from '@tabler/icons-react/icons/IconDeviceDesktop';
import IconDeviceFloppy from '@tabler/icons-react/icons/IconDeviceFloppy';
import IconDeviceLaptop from '@tabler/icons-react/icons/IconDeviceLaptop';
import IconDeviceMobile from '@tabler/icons-react/icons/IconDeviceMobile';
import IconDevices from '@tabler/icons-react/icons/IconDevices';
import IconDiamond from '@tabler/icons-react/icons/IconDiamond';
import IconDimensions from '@tabler/icons-react/icons/IconDimensions';
import IconDots from '@tabler/icons-react/icons/IconDots';
import IconDotsVertical from '@tabler/icons-react/icons/IconDotsVertical';
import IconDownload from '@tabler/icons-react/icons/IconDownload';
import IconDragDrop from '@tabler/icons-react/icons/IconDragDrop';
import IconDroplet from '@tabler/icons-react/icons/IconDroplet';
import IconEdit from '@tabler/icons-react/icons/IconEdit';
import IconEraser from '@tabler/icons-react/icons/IconEraser';
import IconExternalLink from '@tabler/icons-react/icons/IconExternalLink';
import IconEye from '@tabler/icons-react/icons/IconEye';
import IconEyeCheck from '@tabler/icons-react/icons/IconEyeCheck';
import IconEyeOff from '@tabler/icons-react/icons/IconEyeOff';
import IconFile from '@tabler/icons-react/icons/IconFile';
import IconFileCertificate from '@tabler/icons-react/icons/IconFileCertificate';
import IconFileCheck from '@tabler/icons-react/icons/IconFileCheck';
import IconFileDescription from '@tabler/icons-react/icons/IconFileDescription';
import IconFileDiff from '@tabler/icons-react/icons/IconFileDiff';
import IconFileDownload from '@tabler/icons-react/icons/IconFileDownload';
import IconFileExport from '@tabler/icons-react/icons/IconFileExport';
import IconFileHorizontal from '@tabler/icons-react/icons/IconFileHorizontal';
import IconFileImport from '@tabler/icons-react/icons/IconFileImport';
import IconFileInfo from '@tabler/icons-react/icons/IconFileInfo';
import IconFileInvoice from '@tabler/icons-react/icons/IconFileInvoice';
import IconFileMinus from '@tabler/icons-react/icons/IconFileMinus';
import IconFileOrientation from '@tabler/icons-react/icons/IconFileOrientation';
import IconFilePencil from '@tabler/icons-react/icons/IconFilePencil';
import IconFilePlus from '@tabler/icons-react/icons/IconFilePlus';
import IconFilePower from '@tabler/icons-react/icons/IconFilePower';
import IconFileSearch from '@tabler/icons-react/icons/IconFileSearch';
import IconFileSettings from '@tabler/icons-react/icons/IconFileSettings';
import IconFileStack from '@tabler/icons-react/icons/IconFileStack';
import IconFileText from '@tabler/icons-react/icons/IconFileText';
import IconFileTypography from '@tabler/icons-react/icons/IconFileTypography';
import IconFileUpload from '@tabler/icons-react/icons/IconFileUpload';
import IconFileX from '@tabler/icons-react/icons/IconFileX';
import IconFileZip from '@tabler/icons-react/icons/IconFileZip';
import IconFiles from '@tabler/icons-react/icons/IconFiles';
import IconFilter from '@tabler/icons-react/icons/IconFilter';
import IconFingerprint from '@tabler/icons-react/icons/IconFingerprint';
import IconFlag from '@tabler/icons-react/icons/IconFlag';
import IconFocus2 from '@tabler/icons-react/icons/IconFocus2';
import IconFolder from '@tabler/icons-react/icons/IconFolder';
import IconFolderOpen from '@tabler/icons-react/icons/IconFolderOpen';
import IconFolderPlus from '@tabler/icons-react/icons/IconFolderPlus';
import IconFolders from '@tabler/icons-react/icons/IconFolders';
import IconGift from '@tabler/icons-react/icons/IconGift';
import IconGitBranch from '@tabler/icons-react/icons/IconGitBranch';
import IconGitCompare from '@tabler/icons-react/icons/IconGitCompare';
import IconGitMerge from '@tabler/icons-react/icons/IconGitMerge';
import IconGlobe from '@tabler/icons-react/icons/IconGlobe';
import IconGripHorizontal from '@tabler/icons-react/icons/IconGripHorizontal';
import IconGripVertical from '@tabler/icons-react/icons/IconGripVertical';
import IconHandClick from '@tabler/icons-react/icons/IconHandClick';
import IconHandStop from '@tabler/icons-react/icons/IconHandStop';
import IconHash from '@tabler/icons-react/icons/IconHash';
import IconHeart from '@tabler/icons-react/icons/IconHeart';
import IconHelp from '@tabler/icons-react/icons/IconHelp';
import IconHelpCircle from '@tabler/icons-react/icons/IconHelpCircle';
import IconHighlight from '@tabler/icons-react/icons/IconHighlight';
import IconHistory from '@tabler/icons-react/icons/IconHistory';
import IconHome from '@tabler/icons-react/icons/IconHome';
import IconHourglass from '@tabler/icons-react/icons/IconHourglass';
import IconId from '@tabler/icons-react/icons/IconId';
import IconInbox from '@tabler/icons-react/icons/IconInbox';
import IconIndentDecrease from '@tabler/icons-react/icons/IconIndentDecrease';
import IconIndentIncrease from '@tabler/icons-react/icons/IconIndentIncrease';
import IconInfoCircle from '@tabler/icons-react/icons/IconInfoCircle';
import IconItalic from '@tabler/icons-react/icons/IconItalic';
import IconKey from '@tabler/icons-react/icons/IconKey';
import IconKeyboard from '@tabler/icons-react/icons/IconKeyboard';
import IconLanguage from '@tabler/icons-react/icons/IconLanguage';
import IconLayersIntersect from '@tabler/icons-react/icons/IconLayersIntersect';
import IconLayersSubtract from '@tabler/icons-react/icons/IconLayersSubtract';
import IconLayersUnion from '@tabler/icons-react/icons/IconLayersUnion';
import IconLayoutColumns from '@tabler/icons-react/icons/IconLayoutColumns';
import IconLayoutGrid from '@tabler/icons-react/icons/IconLayoutGrid';
import IconLayoutList from '@tabler/icons-react/icons/IconLayoutList';
import IconLayoutRows from '@tabler/icons-react/icons/IconLayoutRows';
import IconLayoutSidebar from '@tabler/icons-react/icons/IconLayoutSidebar';
import IconLayoutSidebarRight from '@tabler/icons-react/icons/IconLayoutSidebarRight';
import IconLetterCase from '@tabler/icons-react/icons/IconLetterCase';
import IconLifebuoy from '@tabler/icons-react/icons/IconLifebuoy';
import IconLineDashed from '@tabler/icons-react/icons/IconLineDashed';
import IconLink from '@tabler/icons-react/icons/IconLink';
import IconLinkOff from '@tabler/icons-react/icons/IconLinkOff';
import IconList from '@tabler/icons-react/icons/IconList';
import IconListCheck from '@tabler/icons-react/icons/IconListCheck';
import IconListNumbers from '@tabler/icons-react/icons/IconListNumbers';
import IconLoader2 from '@tabler/icons-react/icons/IconLoader2';
import IconLock from '@tabler/icons-react/icons/IconLock';
import IconLockOpen from '@tabler/icons-react/icons/IconLockOpen';
import IconLogin from '@tabler/icons-react/icons/IconLogin';
import IconLogout from '@tabler/icons-react/icons/IconLogout';
import IconMail from '@tabler/icons-react/icons/IconMail';
import IconMapPin from '@tabler/icons-react/icons/IconMapPin';
import IconMath from '@tabler/icons-react/icons/IconMath';
import IconMaximize from '@tabler/icons-react/icons/IconMaximize';
import IconMenu2 from '@tabler/icons-react/icons/IconMenu2';
import IconMessage from '@tabler/icons-react/icons/IconMessage';
import IconMessageCircle from '@tabler/icons-react/icons/IconMessageCircle';
import IconMessages from '@tabler/icons-react/icons/IconMessages';
import IconMicrophone from '@tabler/icons-react/icons/IconMicrophone';
import IconMinimize from '@tabler/icons-react/icons/IconMinimize';
import IconMinus from '@tabler/icons-react/icons/IconMinus';
import IconMoodSmile from '@tabler/icons-react/icons/IconMoodSmile';
import IconMoon from '@tabler/icons-react/icons/IconMoon';
import IconMusic from '@tabler/icons-react/icons/IconMusic';
import IconNote from '@tabler/icons-react/icons/IconNote';
import IconNotes from '@tabler/icons-react/icons/IconNotes';
import IconNumber1 from '@tabler/icons-react/icons/IconNumber1';
import IconPackage from '@tabler/icons-react/icons/IconPackage';
import IconPageBreak from '@tabler/icons-react/icons/IconPageBreak';
import IconPaint from '@tabler/icons-react/icons/IconPaint';
import IconPalette from '@tabler/icons-react/icons/IconPalette';
import IconPencil from '@tabler/icons-react/icons/IconPencil';
import IconPencilOff from '@tabler/icons-react/icons/IconPencilOff';
import IconPercentage from '@tabler/icons-react/icons/IconPercentage';
import IconPhoto from '@tabler/icons-react/icons/IconPhoto';
import IconPhotoPlus from '@tabler/icons-react/icons/IconPhotoPlus';
import IconPin from '@tabler/icons-react/icons/IconPin';
import IconPinned from '@tabler/icons-react/icons/IconPinned';
import IconPlayerPause from '@tabler/icons-react/icons/IconPlayerPause';
import IconPlayerPlay from '@tabler/icons-react/icons/IconPlayerPlay';
import IconPlayerRecord from '@tabler/icons-react/icons/IconPlayerRecord';
import IconPlayerSkipBack from '@tabler/icons-react/icons/IconPlayerSkipBack';
import IconPlayerSkipForward from '@tabler/icons-react/icons/IconPlayerSkipForward';
import IconPlayerStop from '@tabler/icons-react/icons/IconPlayerStop';
import IconPlug from '@tabler/icons-react/icons/IconPlug';
import IconPlugConnected from '@tabler/icons-react/icons/IconPlugConnected';
import IconPlus from '@tabler/icons-react/icons/IconPlus';
import IconPointer from '@tabler/icons-react/icons/IconPointer';
import IconPolygon from '@tabler/icons-react/icons/IconPolygon';
import IconPresentation from '@tabler/icons-react/icons/IconPresentation';
import IconPrinter from '@tabler/icons-react/icons/IconPrinter';
import IconProgress from '@tabler/icons-react/icons/IconProgress';
import IconProgressCheck from '@tabler/icons-react/icons/IconProgressCheck';
import IconPuzzle from '@tabler/icons-react/icons/IconPuzzle';
import IconQrcode from '@tabler/icons-react/icons/IconQrcode';
import IconQuestionMark from '@tabler/icons-react/icons/IconQuestionMark';
import IconQuote from '@tabler/icons-react/icons/IconQuote';
import IconReceipt from '@tabler/icons-react/icons/IconReceipt';
import IconRectangle from '@tabler/icons-react/icons/IconRectangle';
import IconRecycle from '@tabler/icons-react/icons/IconRecycle';
import IconRefresh from '@tabler/icons-react/icons/IconRefresh';
import IconReload from '@tabler/icons-react/icons/IconReload';
import IconReplace from '@tabler/icons-react/icons/IconReplace';
import IconReportAnalytics from '@tabler/icons-react/icons/IconReportAnalytics';
import IconRestore from '@tabler/icons-react/icons/IconRestore';
import IconRobot from '@tabler/icons-react/icons/IconRobot';
import IconRotate from '@tabler/icons-react/icons/IconRotate';
import IconRotate2 from '@tabler/icons-react/icons/IconRotate2';
import IconRotateClockwise from '@tabler/icons-react/icons/IconRotateClockwise';
import IconRoute from '@tabler/icons-react/icons/IconRoute';
import IconRuler from '@tabler/icons-react/icons/IconRuler';
import IconRulerMeasure from '@tabler/icons-react/icons/IconRulerMeasure';
import IconScan from '@tabler/icons-react/icons/IconScan';
import IconScanEye from '@tabler/icons-react/icons/IconScanEye';
import IconSchool from '@tabler/icons-react/icons/IconSchool';
import IconScissors from '@tabler/icons-react/icons/IconScissors';
import IconSearch from '@tabler/icons-react/icons/IconSearch';
import IconSelector from '@tabler/icons-react/icons/IconSelector';
import IconSend from '@tabler/icons-react/icons/IconSend';
import IconServer from '@tabler/icons-react/icons/IconServer';
import IconSettings from '@tabler/icons-react/icons/IconSettings';
import IconShape from '@tabler/icons-react/icons/IconShape';
import IconShare from '@tabler/icons-react/icons/IconShare';
import IconShield from '@tabler/icons-react/icons/IconShield';
import IconShieldCheck from '@tabler/icons-react/icons/IconShieldCheck';
import IconShieldLock from '@tabler/icons-react/icons/IconShieldLock';
import IconSignature from '@tabler/icons-react/icons/IconSignature';
import IconSortAscending from '@tabler/icons-react/icons/IconSortAscending';
import IconSortDescending from '@tabler/icons-react/icons/IconSortDescending';
import IconSparkles from '@tabler/icons-react/icons/IconSparkles';
import IconSquare from '@tabler/icons-react/icons/IconSquare';
import IconSquareArrowDown from '@tabler/icons-react/icons/IconSquareArrowDown';
import IconSquareCheck from '@tabler/icons-react/icons/IconSquareCheck';
import IconSquareMinus from '@tabler/icons-react/icons/IconSquareMinus';
import IconSquarePlus from '@tabler/icons-react/icons/IconSquarePlus';
import IconSquareRoundedCheck from '@tabler/icons-react/icons/IconSquareRoundedCheck';
import IconSquareRoundedX from '@tabler/icons-react/icons/IconSquareRoundedX';
import IconStack from '@tabler/icons-react/icons/IconStack';
import IconStack2 from '@tabler/icons-react/icons/IconStack2';
import IconStar from '@tabler/icons-react/icons/IconStar';
import IconStarFilled from '@tabler/icons-react/icons/IconStarFilled';
import IconSticker from '@tabler/icons-react/icons/IconSticker';
import IconStrikethrough from '@tabler/icons-react/icons/IconStrikethrough';
import IconSun from '@tabler/icons-react/icons/IconSun';
import IconTable from '@tabler/icons-react/icons/IconTable';
import IconTablePlus from '@tabler/icons-react/icons/IconTablePlus';
import IconTag from '@tabler/icons-react/icons/IconTag';
import IconTags from '@tabler/icons-react/icons/IconTags';
import IconTarget from '@tabler/icons-react/icons/IconTarget';
import IconTerminal from '@tabler/icons-react/icons/IconTerminal';
import IconTextRecognition from '@tabler/icons-react/icons/IconTextRecognition';
import IconTextSize from '@tabler/icons-react/icons/IconTextSize';
import IconThumbDown from '@tabler/icons-react/icons/IconThumbDown';
import IconThumbUp from '@tabler/icons-react/icons/IconThumbUp';
import IconToggleLeft from '@tabler/icons-react/icons/IconToggleLeft';
import IconToggleRight from '@tabler/icons-react/icons/IconToggleRight';
import IconTrash from '@tabler/icons-react/icons/IconTrash';
import IconTrashX from '@tabler/icons-react/icons/IconTrashX';
import IconTriangle from '@tabler/icons-react/icons/IconTriangle';
import IconTypography from '@tabler/icons-react/icons/IconTypography';
import IconUnderline from '@tabler/icons-react/icons/IconUnderline';
import IconUnlink from '@tabler/icons-react/icons/IconUnlink';
import IconUpload from '@tabler/icons-react/icons/IconUpload';
import IconUser from '@tabler/icons-react/icons/IconUser';
import IconUserCheck from '@tabler/icons-react/icons/IconUserCheck';
import IconUserCircle from '@tabler/icons-react/icons/IconUserCircle';
import IconUserPlus from '@tabler/icons-react/icons/IconUserPlus';
import IconUserX from '@tabler/icons-react/icons/IconUserX';
import IconUsers from '@tabler/icons-react/icons/IconUsers';
import IconVector from '@tabler/icons-react/icons/IconVector';
import IconVideo from '@tabler/icons-react/icons/IconVideo';
import IconVolume from '@tabler/icons-react/icons/IconVolume';
import IconVolumeOff from '@tabler/icons-react/icons/IconVolumeOff';
import IconWand from '@tabler/icons-react/icons/IconWand';
import IconWebhook from '@tabler/icons-react/icons/IconWebhook';
import IconWorld from '@tabler/icons-react/icons/IconWorld';
import IconWorldDownload from '@tabler/icons-react/icons/IconWorldDownload';
import IconWorldWww from '@tabler/icons-react/icons/IconWorldWww';
import IconWriting from '@tabler/icons-react/icons/IconWriting';
import IconX from '@tabler/icons-react/icons/IconX';
import IconZoomIn from '@tabler/icons-react/icons/IconZoomIn';
import IconZoomOut from '@tabler/icons-react/icons/IconZoomOut';
import IconZoomReset from '@tabler/icons-react/icons/IconZoomReset';
import type { TablerIcon } from '@tabler/icons-react';

/** Registry name to line-icon component. */
export const LINE_ICONS: Readonly<Record<string, TablerIcon>> = {
  'adjustments': IconAdjustments,
  'adjustments-horizontal': IconAdjustmentsHorizontal,
  'alarm': IconAlarm,
  'alert-circle': IconAlertCircle,
  'alert-triangle': IconAlertTriangle,
  'align-center': IconAlignCenter,
  'align-justified': IconAlignJustified,
  'align-left': IconAlignLeft,
  'align-right': IconAlignRight,
  'api-app': IconApiApp,
  'apps': IconApps,
  'archive': IconArchive,
  'arrow-autofit-height': IconArrowAutofitHeight,
  'arrow-autofit-width': IconArrowAutofitWidth,
  'arrow-back-up': IconArrowBackUp,
  'arrow-bar-to-down': IconArrowBarToDown,
  'arrow-bar-to-up': IconArrowBarToUp,
  'arrow-down': IconArrowDown,
  'arrow-forward-up': IconArrowForwardUp,
  'arrow-left': IconArrowLeft,
  'arrow-right': IconArrowRight,
  'arrow-up': IconArrowUp,
  'arrows-diagonal': IconArrowsDiagonal,
  'arrows-exchange': IconArrowsExchange,
  'arrows-horizontal': IconArrowsHorizontal,
  'arrows-join': IconArrowsJoin,
  'arrows-maximize': IconArrowsMaximize,
  'arrows-minimize': IconArrowsMinimize,
  'arrows-move': IconArrowsMove,
  'arrows-sort': IconArrowsSort,
  'arrows-split': IconArrowsSplit,
  'arrows-vertical': IconArrowsVertical,
  'at': IconAt,
  'badge': IconBadge,
  'barcode': IconBarcode,
  'bell': IconBell,
  'bell-off': IconBellOff,
  'blur': IconBlur,
  'bold': IconBold,
  'bolt': IconBolt,
  'book': IconBook,
  'book-2': IconBook2,
  'bookmark': IconBookmark,
  'bookmarks': IconBookmarks,
  'books': IconBooks,
  'border-all': IconBorderAll,
  'file-spreadsheet': IconFileSpreadsheet,
  'brain': IconBrain,
  'brightness-half': IconBrightnessHalf,
  'brush': IconBrush,
  'building': IconBuilding,
  'building-bank': IconBuildingBank,
  'calendar': IconCalendar,
  'camera': IconCamera,
  'cash': IconCash,
  'category': IconCategory,
  'certificate': IconCertificate,
  'chart-bar': IconChartBar,
  'chart-pie': IconChartPie,
  'check': IconCheck,
  'checkbox': IconCheckbox,
  'chevron-down': IconChevronDown,
  'chevron-left': IconChevronLeft,
  'chevron-right': IconChevronRight,
  'chevron-up': IconChevronUp,
  'chevrons-down': IconChevronsDown,
  'chevrons-left': IconChevronsLeft,
  'chevrons-right': IconChevronsRight,
  'chevrons-up': IconChevronsUp,
  'circle': IconCircle,
  'circle-alert': IconAlertCircle,
  'circle-check': IconCircleCheck,
  'circle-dashed': IconCircleDashed,
  'circle-half-2': IconCircleHalf2,
  'circle-minus': IconCircleMinus,
  'circle-plus': IconCirclePlus,
  'circle-x': IconCircleX,
  'click': IconClick,
  'clipboard': IconClipboard,
  'clipboard-check': IconClipboardCheck,
  'clipboard-list': IconClipboardList,
  'clipboard-text': IconClipboardText,
  'clock': IconClock,
  'cloud': IconCloud,
  'cloud-download': IconCloudDownload,
  'cloud-upload': IconCloudUpload,
  'code': IconCode,
  'color-picker': IconColorPicker,
  'columns': IconColumns,
  'command': IconCommand,
  'compass': IconCompass,
  'components': IconComponents,
  'contrast': IconContrast,
  'copy': IconCopy,
  'copy-check': IconCopyCheck,
  'copy-plus': IconCopyPlus,
  'cpu-2': IconCpu2,
  'credit-card': IconCreditCard,
  'crop': IconCrop,
  'crown': IconCrown,
  'cut': IconCut,
  'database': IconDatabase,
  'device-desktop': IconDeviceDesktop,
  'device-floppy': IconDeviceFloppy,
  'device-laptop': IconDeviceLaptop,
  'device-mobile': IconDeviceMobile,
  'devices': IconDevices,
  'diamond': IconDiamond,
  'dimensions': IconDimensions,
  'dots': IconDots,
  'dots-vertical': IconDotsVertical,
  'download': IconDownload,
  'drag-drop': IconDragDrop,
  'droplet': IconDroplet,
  'edit': IconEdit,
  'ellipsis': IconDots,
  'ellipsis-vertical': IconDotsVertical,
  'eraser': IconEraser,
  'external-link': IconExternalLink,
  'eye': IconEye,
  'eye-check': IconEyeCheck,
  'eye-off': IconEyeOff,
  'file': IconFile,
  'file-certificate': IconFileCertificate,
  'file-check': IconFileCheck,
  'file-description': IconFileDescription,
  'file-diff': IconFileDiff,
  'file-download': IconFileDownload,
  'file-export': IconFileExport,
  'file-horizontal': IconFileHorizontal,
  'file-import': IconFileImport,
  'file-info': IconFileInfo,
  'file-invoice': IconFileInvoice,
  'file-minus': IconFileMinus,
  'file-orientation': IconFileOrientation,
  'file-pencil': IconFilePencil,
  'file-plus': IconFilePlus,
  'file-power': IconFilePower,
  'file-search': IconFileSearch,
  'file-settings': IconFileSettings,
  'file-stack': IconFileStack,
  'file-text': IconFileText,
  'file-typography': IconFileTypography,
  'file-upload': IconFileUpload,
  'file-x': IconFileX,
  'file-zip': IconFileZip,
  'files': IconFiles,
  'filter': IconFilter,
  'fingerprint': IconFingerprint,
  'flag': IconFlag,
  'focus-2': IconFocus2,
  'folder': IconFolder,
  'folder-open': IconFolderOpen,
  'folder-plus': IconFolderPlus,
  'folders': IconFolders,
  'gift': IconGift,
  'git-branch': IconGitBranch,
  'git-compare': IconGitCompare,
  'git-merge': IconGitMerge,
  'globe': IconGlobe,
  'grip': IconGripVertical,
  'grip-horizontal': IconGripHorizontal,
  'grip-vertical': IconGripVertical,
  'hand-click': IconHandClick,
  'hand-stop': IconHandStop,
  'hash': IconHash,
  'heart': IconHeart,
  'help': IconHelp,
  'help-circle': IconHelpCircle,
  'highlight': IconHighlight,
  'history': IconHistory,
  'home': IconHome,
  'hourglass': IconHourglass,
  'id': IconId,
  'inbox': IconInbox,
  'indent-decrease': IconIndentDecrease,
  'indent-increase': IconIndentIncrease,
  'info': IconInfoCircle,
  'info-circle': IconInfoCircle,
  'italic': IconItalic,
  'key': IconKey,
  'keyboard': IconKeyboard,
  'language': IconLanguage,
  'layers-intersect': IconLayersIntersect,
  'layers-subtract': IconLayersSubtract,
  'layers-union': IconLayersUnion,
  'layout-columns': IconLayoutColumns,
  'layout-grid': IconLayoutGrid,
  'layout-list': IconLayoutList,
  'layout-rows': IconLayoutRows,
  'layout-sidebar': IconLayoutSidebar,
  'layout-sidebar-right': IconLayoutSidebarRight,
  'letter-case': IconLetterCase,
  'lifebuoy': IconLifebuoy,
  'line-dashed': IconLineDashed,
  'link': IconLink,
  'link-off': IconLinkOff,
  'list': IconList,
  'list-check': IconListCheck,
  'list-numbers': IconListNumbers,
  'loader': IconLoader2,
  'loader-2': IconLoader2,
  'lock': IconLock,
  'lock-open': IconLockOpen,
  'login': IconLogin,
  'logout': IconLogout,
  'mail': IconMail,
  'map-pin': IconMapPin,
  'math': IconMath,
  'maximize': IconMaximize,
  'menu': IconMenu2,
  'menu-2': IconMenu2,
  'message': IconMessage,
  'message-circle': IconMessageCircle,
  'messages': IconMessages,
  'microphone': IconMicrophone,
  'minimize': IconMinimize,
  'minus': IconMinus,
  'mood-smile': IconMoodSmile,
  'moon': IconMoon,
  'music': IconMusic,
  'note': IconNote,
  'notes': IconNotes,
  'number-1': IconNumber1,
  'package': IconPackage,
  'page-break': IconPageBreak,
  'paint': IconPaint,
  'palette': IconPalette,
  'pencil': IconPencil,
  'pencil-off': IconPencilOff,
  'percentage': IconPercentage,
  'photo': IconPhoto,
  'photo-plus': IconPhotoPlus,
  'pin': IconPin,
  'pinned': IconPinned,
  'player-pause': IconPlayerPause,
  'player-play': IconPlayerPlay,
  'player-record': IconPlayerRecord,
  'player-skip-back': IconPlayerSkipBack,
  'player-skip-forward': IconPlayerSkipForward,
  'player-stop': IconPlayerStop,
  'plug': IconPlug,
  'plug-connected': IconPlugConnected,
  'plus': IconPlus,
  'pointer': IconPointer,
  'polygon': IconPolygon,
  'presentation': IconPresentation,
  'printer': IconPrinter,
  'progress': IconProgress,
  'progress-check': IconProgressCheck,
  'puzzle': IconPuzzle,
  'qrcode': IconQrcode,
  'question-mark': IconQuestionMark,
  'quote': IconQuote,
  'receipt': IconReceipt,
  'rectangle': IconRectangle,
  'recycle': IconRecycle,
  'refresh': IconRefresh,
  'reload': IconReload,
  'replace': IconReplace,
  'report-analytics': IconReportAnalytics,
  'restore': IconRestore,
  'robot': IconRobot,
  'rotate': IconRotate,
  'rotate-2': IconRotate2,
  'rotate-clockwise': IconRotateClockwise,
  'route': IconRoute,
  'ruler': IconRuler,
  'ruler-measure': IconRulerMeasure,
  'save': IconDeviceFloppy,
  'scan': IconScan,
  'scan-eye': IconScanEye,
  'school': IconSchool,
  'scissors': IconScissors,
  'search': IconSearch,
  'selector': IconSelector,
  'send': IconSend,
  'server': IconServer,
  'settings': IconSettings,
  'shape': IconShape,
  'share': IconShare,
  'shield': IconShield,
  'shield-check': IconShieldCheck,
  'shield-lock': IconShieldLock,
  'signature': IconSignature,
  'sort-ascending': IconSortAscending,
  'sort-descending': IconSortDescending,
  'sparkles': IconSparkles,
  'square': IconSquare,
  'square-arrow-down': IconSquareArrowDown,
  'square-check': IconSquareCheck,
  'square-minus': IconSquareMinus,
  'square-plus': IconSquarePlus,
  'square-rounded-check': IconSquareRoundedCheck,
  'square-rounded-x': IconSquareRoundedX,
  'stack': IconStack,
  'stack-2': IconStack2,
  'star': IconStar,
  'star-filled': IconStarFilled,
  'sticker': IconSticker,
  'strikethrough': IconStrikethrough,
  'sun': IconSun,
  'table': IconTable,
  'table-plus': IconTablePlus,
  'tag': IconTag,
  'tags': IconTags,
  'target': IconTarget,
  'terminal': IconTerminal,
  'text-recognition': IconTextRecognition,
  'text-size': IconTextSize,
  'thumb-down': IconThumbDown,
  'thumb-up': IconThumbUp,
  'toggle-left': IconToggleLeft,
  'toggle-right': IconToggleRight,
  'trash': IconTrash,
  'trash-x': IconTrashX,
  'triangle': IconTriangle,
  'triangle-alert': IconAlertTriangle,
  'typography': IconTypography,
  'underline': IconUnderline,
  'unlink': IconUnlink,
  'upload': IconUpload,
  'user': IconUser,
  'user-check': IconUserCheck,
  'user-circle': IconUserCircle,
  'user-plus': IconUserPlus,
  'user-x': IconUserX,
  'users': IconUsers,
  'vector': IconVector,
  'video': IconVideo,
  'volume': IconVolume,
  'volume-off': IconVolumeOff,
  'wand': IconWand,
  'webhook': IconWebhook,
  'world': IconWorld,
  'world-download': IconWorldDownload,
  'world-www': IconWorldWww,
  'writing': IconWriting,
  'x': IconX,
  'zoom-in': IconZoomIn,
  'zoom-out': IconZoomOut,
  'zoom-reset': IconZoomReset,
};
