// A PDF portfolio: every input embedded in one PDF behind a cover page.
import { defineServerTool } from '../shared/serverTool';

export interface CreatePortfolioParameters {
  coverTitle: string;
}

export const createPortfolioTool = defineServerTool<CreatePortfolioParameters>({
  id: 'createPortfolio',
  endpoint: '/api/v1/misc/create-portfolio',
  endpointName: 'create-portfolio',
  defaultParameters: { coverTitle: '' },
  toApiParams: (p) => (p.coverTitle.trim() === '' ? {} : { coverTitle: p.coverTitle.trim() }),
  multiFileField: 'files',
  filePrefix: 'portfolio_',
  errorText: (t) => t('createPortfolio.error.failed', 'An error occurred while creating the PDF portfolio.'),
});
