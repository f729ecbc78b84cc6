import { useEffect, useState, type ReactNode } from 'react';
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { createQueryClient } from './queryClient';
import { PreferencesProvider } from './preferences/PreferencesProvider';
import { ThemeProvider } from './theme/ThemeProvider';
import { ErrorBoundary } from './ErrorBoundary';
import { BannerProvider } from './BannerProvider';
import { AppConfigProvider, type AppConfig } from './config/AppConfigProvider';
import { LanguageSync } from './sync/LanguageSync';
import { NativeIntakeBridge } from './sync/NativeIntakeBridge';
import { ServerDefaultsSync } from './sync/ServerDefaultsSync';
import { FaviconSync } from './sync/FaviconSync';
import { retireLegacyServiceWorker } from './sync/legacyServiceWorker';
import { AdminTourOrchestrationProvider, TourOrchestrationProvider } from './onboarding/providers';
import { NativeFileIntake, UpdateStartupPopup } from '../desktop/seams';
import { FileContextProvider, FolderProvider, WorkbenchSessionRestore } from '../documents/providers';
import {
  FilesModalProvider,
  HotkeyProvider,
  NavigationProvider,
  ServerStorageProvider,
  SidebarProvider,
  ToolRegistryProvider,
  ToolWorkflowProvider,
  WorkbenchBarProvider,
  WorkbenchBridges,
} from '../workbench/providers';
import { ViewerProvider } from '../viewer/providers';
import { builtTools, ToolRunnerBridge } from '../tools/providers';
import {
  AnnotationProvider,
  FormFillProvider,
  RedactionProvider,
  SignatureProvider,
  SigningOverlayProvider,
} from '../signing/providers';

const defaultQueryClient = createQueryClient();

function LegacyServiceWorkerRetirement() {
  useEffect(() => void retireLegacyServiceWorker(), []);
  return null;
}

/** Every provider of the workbench, outermost first. */
export function AppProviders({
  children,
  queryClient = defaultQueryClient,
  appConfig,
}: {
  children: ReactNode;
  queryClient?: QueryClient;
  appConfig?: AppConfig | null;
}) {
  const [client] = useState(queryClient);
  return (
    <QueryClientProvider client={client}>
      <PreferencesProvider>
        <ThemeProvider>
          <ErrorBoundary>
            <BannerProvider>
              <AppConfigProvider initialConfig={appConfig}>
                <LanguageSync />
                <ServerDefaultsSync />
                <UpdateStartupPopup />
                <FileContextProvider>
                  <FolderProvider>
                   <ServerStorageProvider>
                    <NativeIntakeBridge>
                      <NativeFileIntake />
                    </NativeIntakeBridge>
                    <LegacyServiceWorkerRetirement />
                    <FaviconSync />
                    <ToolRegistryProvider tools={builtTools}>
                      <NavigationProvider>
                        <FilesModalProvider>
                          <ToolWorkflowProvider>
                            <HotkeyProvider>
                              <SidebarProvider>
                                <ViewerProvider>
                                  <WorkbenchBarProvider>
                                    <SignatureProvider>
                                      <SigningOverlayProvider>
                                        <RedactionProvider>
                                          <FormFillProvider>
                                            <AnnotationProvider>
                                              <TourOrchestrationProvider>
                                                <AdminTourOrchestrationProvider>
                                                  <WorkbenchBridges>
                                                    <ToolRunnerBridge />
                                                    <WorkbenchSessionRestore />
                                                    {children}
                                                  </WorkbenchBridges>
                                                </AdminTourOrchestrationProvider>
                                              </TourOrchestrationProvider>
                                            </AnnotationProvider>
                                          </FormFillProvider>
                                        </RedactionProvider>
                                      </SigningOverlayProvider>
                                    </SignatureProvider>
                                  </WorkbenchBarProvider>
                                </ViewerProvider>
                              </SidebarProvider>
                            </HotkeyProvider>
                          </ToolWorkflowProvider>
                        </FilesModalProvider>
                      </NavigationProvider>
                    </ToolRegistryProvider>
                   </ServerStorageProvider>
                  </FolderProvider>
                </FileContextProvider>
              </AppConfigProvider>
            </BannerProvider>
          </ErrorBoundary>
        </ThemeProvider>
      </PreferencesProvider>
    </QueryClientProvider>
  );
}
